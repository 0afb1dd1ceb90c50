// The update centre page's context.
#include "updater/updates_page_context.h"

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "core/build_channel.h"
#include "support/clock.h"
#include "support/text.h"
#include "updater/manifest.h"
#include "updater/operation_lock.h"
#include "updater/update_check.h"
#include "updater/update_notice.h"
#include "updater/updates_folder.h"
#include "updater/versions.h"

namespace tarvelo::updater {
namespace {

// The tone is one of "error", "available", "current" or "unchecked"; the context code later uses
// it to decide which buttons to show.
struct PageState {
  const char* tone;
  const char* title;
  const char* description;
  const char* badge;
};

// One state for the card, the buttons and the footer: the order here is the
// order of the notice's status label (update_check.cpp).
PageState page_state(const Json& notice, const Json& staged, bool commercial) {
  // An interrupted preparation outranks everything, even an available update. Example: staged
  // status "failed" while `is_available` is true yields the "available" state, because "failed" is
  // tested only after availability.
  if (json_text(staged, "status") == "interrupted")
    return {"error", "Atjauninājuma sagatavošana tika pārtraukta",
            commercial ? "Iepriekšējā lejupielāde netika pabeigta. Mēģini atjaunināt vēlreiz."
                       : UPDATE_INTERRUPTED_MESSAGE,
            "Pārtraukts"};
  if (notice.value("is_available", false) == true)
    return {
        "available", commercial ? "Ir pieejams atjauninājums" : "Pieejams jauns atjauninājums",
        commercial ? "Pieejama jaunāka Tarvelo versija." : "Ieteicams instalēt jaunāko versiju.",
        "Atjauninājums pieejams"};
  if (notice.value("manifest_has_no_newer_version", false) == true)
    return {"current", "Aplikācija ir aktuāla",
            commercial ? "Tu izmanto jaunāko pieejamo Tarvelo versiju."
                       : "Manifestā nav jaunākas versijas par pašreizējo instalāciju.",
            "Viss ir kārtībā"};
  if (json_text(staged, "status") == "failed")
    return {"error",
            commercial ? "Atjauninājumus pašlaik neizdevās pārbaudīt"
                       : "Neizdevās pārbaudīt atjauninājumus",
            commercial ? "Pārbaudi interneta savienojumu un mēģini vēlreiz."
                       : "Pārbaudi atjauninājuma avotu vai mēģini vēlreiz.",
            "Nepieciešama pārbaude"};
  return {"unchecked", "Atjauninājumi vēl nav pārbaudīti",
          "Pārbaudi, vai ir pieejama jaunāka Tarvelo versija.", "Nav pārbaudīts"};
}

// Reads "YYYY-MM-DDTHH:MM[:SS[.f]]" without an offset as a wall-clock time.
bool read_wall_clock(std::string_view text, int& y, int& mo, int& d, int& h, int& mi) {
  // The 16-character minimum covers every index read below. Each field is range-checked on its
  // own, so the day is limited to 1–31 whatever the month.
  if (text.size() < 16) return false;
  auto num = [&](std::size_t at, std::size_t n, int& out) {
    out = 0;
    for (std::size_t i = at; i < at + n; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
      out = out * 10 + (text[i] - '0');
    }
    return true;
  };
  return num(0, 4, y) && text[4] == '-' && num(5, 2, mo) && text[7] == '-' && num(8, 2, d) &&
         (text[10] == 'T' || text[10] == ' ') && num(11, 2, h) && text[13] == ':' &&
         num(14, 2, mi) && mo >= 1 && mo <= 12 && d >= 1 && d <= 31 && h < 24 && mi < 60;
}

}  // namespace

// The time comes from the first non-empty of checked_at, updated_at and prepared_at. A time with
// an offset is converted to Riga local time; one without an offset is read as Riga wall-clock time
// already. Example: "2024-05-01T09:30" on another day gives "Pēdējā pārbaude: 01.05.2024 09:30".
std::string last_update_check_label(const Json& record) {
  constexpr const char* kNever = "Pēdējā pārbaude vēl nav veikta.";
  if (!record.is_object()) return kNever;
  std::string text;
  for (const char* key : {"checked_at", "updated_at", "prepared_at"}) {
    text = json_text(record, key);
    if (!text.empty()) break;
  }
  if (text.empty()) return kNever;
  int y, mo, d, h, mi;
  if (auto when = parse_iso_with_offset(text)) {
    support::LocalDateTime local = support::riga_local_time(*when);
    y = static_cast<int>(local.date.year());
    mo = static_cast<int>(static_cast<unsigned>(local.date.month()));
    d = static_cast<int>(static_cast<unsigned>(local.date.day()));
    h = local.hour;
    mi = local.minute;
  } else if (!read_wall_clock(text, y, mo, d, h, mi) ||
             (text.size() > 16 && text.find_first_of("Zz+-", 16) != std::string::npos)) {
    return kNever;
  }
  // "šodien" is used only when the year, month and day all equal today's date in Riga.
  const auto today = support::riga_today();
  if (static_cast<int>(today.year()) == y &&
      static_cast<unsigned>(today.month()) == static_cast<unsigned>(mo) &&
      static_cast<unsigned>(today.day()) == static_cast<unsigned>(d))
    return fmt::format("Pēdējā pārbaude: šodien {:02d}:{:02d}", h, mi);
  return fmt::format("Pēdējā pārbaude: {:02d}.{:02d}.{:04d} {:02d}:{:02d}", d, mo, y, h, mi);
}

// A non-array or an empty list gives no cards. A single note equal to the stabilisation note after
// trimming is replaced by two fixed cards. Otherwise each note gets one slate card numbered from
// 1, and a non-string note shows its JSON text.
Json release_note_cards(const Json& notes) {
  Json cards = Json::array();
  if (!notes.is_array() || notes.empty()) return cards;
  if (notes.size() == 1 && notes[0].is_string() &&
      support::trim(notes[0].get<std::string>()) == STABILISATION_RELEASE_NOTE) {
    cards.push_back({{"tone", "blue"},
                     {"icon", "1"},
                     {"title", "Uzlabots login izkārtojums"},
                     {"description", "Pārskatāmāks un ērtāks pieteikšanās ekrāns."}});
    cards.push_back({{"tone", "violet"},
                     {"icon", "2"},
                     {"title", "Vienkāršots atjauninājumu centrs"},
                     {"description", "Skaidrāks izskats un ērtāka atjaunināšana."}});
    return cards;
  }
  int position = 0;
  for (const Json& note : notes) {
    cards.push_back({{"tone", "slate"},
                     {"icon", std::to_string(++position)},
                     {"title", note.is_string() ? note.get<std::string>() : note.dump()},
                     {"description", ""}});
  }
  return cards;
}

framework::TemplateData get_updates_page_context(const framework::Request& request) {
  const std::string channel = get_current_channel();
  const bool commercial = channel == core::COMMERCIAL_CHANNEL;
  // The staged record is read once and passed to get_update_availability, so the notice and the
  // staged fields come from the same read.
  std::optional<Json> staged_record = get_staged_update_metadata();
  const Json staged = staged_record ? *staged_record : Json();
  const Json notice = get_update_availability(staged_record);
  // A notice without `manifest` leaves this null, so has_manifest is false.
  const Json manifest = notice.contains("manifest") ? notice["manifest"] : Json();
  const bool has_manifest = manifest.is_object();
  const bool available = notice.value("is_available", false) == true;

  framework::TemplateData ctx = framework::TemplateData::object();
  ctx["page_title"] = "Atjauninājumi";
  ctx["active_page"] = "updates";
  ctx["current_version"] = get_current_version();
  ctx["current_channel"] = channel_label(channel);
  ctx["current_channel_value"] = channel;
  ctx["is_dev_channel"] = channel == core::DEV_CHANNEL;
  // The channel label comes from the manifest's channel, then the staged `current_channel`, then
  // the running channel, and is normalised before labelling.
  std::string staged_channel = has_manifest ? json_text(manifest, "channel") : "";
  if (staged_channel.empty()) staged_channel = json_text(staged, "current_channel");
  if (staged_channel.empty()) staged_channel = channel;
  ctx["staged_update_channel_label"] = channel_label(normalize_update_channel(staged_channel));
  ctx["staged_update"] = to_template_data(staged);
  ctx["update_notice"] = to_template_data(notice);

  const PageState state = page_state(notice, staged, commercial);
  ctx["update_page_state"] = framework::TemplateData{{"tone", state.tone},
                                                     {"title", state.title},
                                                     {"description", state.description},
                                                     {"badge", state.badge}};
  std::string available_label = json_text(notice, "available_version");
  if (available_label.empty())
    available_label = notice.value("manifest_has_no_newer_version", false) == true
                          ? "Nav jaunākas versijas"
                          : "Nav pārbaudīta";
  ctx["available_version_label"] = available_label;
  ctx["last_update_check_label"] = last_update_check_label(staged);
  const Json cards = release_note_cards(notice.value("release_notes", Json::array()));
  ctx["release_note_items"] = to_template_data(cards);
  ctx["has_release_note_items"] = !cards.empty();
  std::string release_date = has_manifest ? json_text(manifest, "release_date") : "";
  // With a manifest but no `release_date`, the label is empty; only a missing manifest shows "Nav
  // norādīts".
  ctx["release_date_label"] = has_manifest ? release_date : "Nav norādīts";
  const bool details = has_manifest && available;
  ctx["show_manifest_details"] = details;
  // The manifest is indented by 2 with non-ASCII text kept unescaped, and it appears only when the
  // details are shown.
  ctx["manifest_json"] = details ? manifest.dump(2, ' ', false) : "";
  std::string source = json_text(staged, "manifest_source");
  // Without a stored source, the default for the running channel is offered.
  ctx["primary_manifest_source"] =
      source.empty() ? default_update_manifest_source(channel) : source;
  // The card always offers the next step: install or prepare what is
  // available, or check again when nothing is known or the check failed.
  const std::string tone = state.tone;
  const bool interrupted = json_text(staged, "status") == "interrupted";
  // Updating needs both a manifest object and availability, while "later" needs only availability.
  const bool can_update = has_manifest && available;
  ctx["can_update_now"] = can_update;
  ctx["show_later_action"] = available;
  ctx["show_prepare_action"] = can_update && !commercial;
  ctx["prepare_action_label"] = interrupted ? "Sagatavot vēlreiz" : "Sagatavot pakotni";
  // Example: an interrupted preparation whose update is still available gets tone "error" but
  // can_update is true, so no check button appears. A non-commercial build then gets the prepare
  // button labelled "Sagatavot vēlreiz".
  ctx["show_check_action"] = !can_update && (tone == "error" || tone == "unchecked");
  ctx["check_action_label"] =
      tone == "unchecked" ? "Pārbaudīt atjauninājumus" : "Pārbaudīt vēlreiz";
  ctx["update_action_hint"] = can_update          ? "Atjauninājums ir pieejams."
                              : tone == "current" ? "Atjauninājums nav nepieciešams."
                                                  : "Pārbaudi atjauninājumus vēlreiz.";
  ctx["available_version"] = json_text(notice, "available_version");
  ctx["staged_update_message"] = json_text(staged, "message");
  return ctx;
}

}  // namespace tarvelo::updater
