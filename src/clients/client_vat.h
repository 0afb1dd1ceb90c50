// The VIES outcome and the VAT defaults on a client record: the current
// identity, the current-validity rule with its per-object cache, the
// effective status pages show, and the derived VAT defaults.
//
// The rule asks for the evidence row of the client's last check only when the
// identity recorded on the object cannot decide; callers that have the
// client's evidence rows pass a lookup (without one, no row is found, so a
// stored `valid` then stands only for the identity checked on this object).
// Data access uses this thread's database connection.
#pragma once

#include <string>

#include "clients/client.h"
#include "clients/vat_logic.h"
#include "clients/vies_validity.h"

namespace tarvelo::clients {

// The client's current (country, VAT number) identity, both normalised.
ViesIdentity current_vies_identity(const Client& client);
// Records the current identity as the one just validated.
void mark_current_vies_identity(Client& client);
// Empties the in-memory raw VIES answer.
void clear_vies_raw_response(Client& client);

// Whether the stored `valid` still belongs to the client's current identity;
// cached on the client until its status, check time or identities change.
bool is_current_vies_validation_valid(Client& client, const ViesEvidenceLookup& lookup = {});

// The stored status, except that `valid` reads `not_checked` once it no
// longer stands; its Latvian label (the value itself when it has none); and
// its badge class.
std::string effective_vat_validation_status(Client& client, const ViesEvidenceLookup& lookup = {});
std::string effective_vat_validation_status_display(Client& client,
                                                    const ViesEvidenceLookup& lookup = {});
std::string effective_vat_status_badge_class(Client& client, const ViesEvidenceLookup& lookup = {});

// The defaults derived from the client's country, type and current validity.
VatDefaults derived_client_vat_defaults(Client& client, const ViesEvidenceLookup& lookup = {});
// The rate, category and reference invoice lines take for the client.
InvoiceVatSettings get_default_invoice_vat_settings(Client& client,
                                                    const ViesEvidenceLookup& lookup = {});

// Whether the client is an EU business whose reverse charge waits for a
// valid VIES result: not `manual`; a legal person of another EU country with
// a VAT number, or a client stored with reverse charge; whose `valid` does
// not stand and whose number VIES has not found invalid. Until then its
// lines take Latvian VAT.
bool reverse_charge_awaits_vies(Client& client, const ViesEvidenceLookup& lookup = {});
// What the pages say of such a client.
inline constexpr const char* VIES_PENDING_NOTICE =
    "Klienta PVN numurs vēl nav pārbaudīts VIES: līdz derīgai pārbaudei piemēro Latvijas PVN, "
    "nevis apgriezto maksāšanu.";

// Writes the derived defaults into the client, except for a `manual` client,
// which is left untouched; with `save`, saves exactly those four fields (and
// updated_at). Returns the client.
Client& apply_client_vat_logic(Client& client, bool save = true,
                               const ViesEvidenceLookup& lookup = {});

}  // namespace tarvelo::clients
