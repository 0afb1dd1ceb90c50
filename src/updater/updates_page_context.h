// The update centre page's context: the running version and channel, the
// staged metadata and its notice, the page state, the labels of the
// available version, of the last check and of the release date, the
// release-note cards, the manifest details, and which actions to offer.
//
// Threads: one request. Errors: the state files' read errors reach the
// caller (the page answers them with the fallback notice).
#pragma once

#include "framework/request.h"
#include "framework/template_data.h"
#include "updater/json.h"

namespace tarvelo::updater {

// The one release note of the interface-stabilisation release that the page
// shows as two fixed cards.
inline constexpr const char* STABILISATION_RELEASE_NOTE =
    "Saskarnes stabilizācijas laidiens: uzlabots pieteikšanās ekrāns un vienkāršots "
    "atjauninājumu centrs.";

// "Pēdējā pārbaude: šodien HH:MM", "Pēdējā pārbaude: DD.MM.YYYY HH:MM" or
// "Pēdējā pārbaude vēl nav veikta." from the record's checked_at, else
// updated_at, else prepared_at.
std::string last_update_check_label(const Json& record);

// The release-note cards (tone, icon, title, description) of `notes`.
Json release_note_cards(const Json& notes);

framework::TemplateData get_updates_page_context(const framework::Request& request);

}  // namespace tarvelo::updater
