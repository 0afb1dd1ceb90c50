// The delivery-note pages through the whole application: list, detail and
// its form, status changes, creation from an invoice and the PDF endpoints.
#include <gmock/gmock.h>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "delivery_notes/delivery_note_home.h"
#include "delivery_notes/delivery_note_line.h"
#include "delivery_notes/pdf.h"
#include "delivery_notes/services.h"
#include "core/profile_storage.h"
#include "invoices/invoice_line.h"
#include "small_disk.h"

namespace tarvelo::delivery_notes {
namespace {

namespace fs = std::filesystem;
using namespace tarvelo::testing;

class DeliveryNotePagesTest : public DeliveryNoteHome {
 protected:
  void SetUp() override {
    DeliveryNoteHome::SetUp();
    // Every test starts logged in. detail builds a note's page path, and stored reads the note's
    // row again through the model.
    log_in();
  }
  static std::string detail(const DeliveryNote& note) {
    return "/delivery-notes/" + std::to_string(note.id) + "/";
  }
  DeliveryNote stored(const DeliveryNote& note) { return *delivery_note_model().get(note.id); }
  // The page after following a redirect (where the flash messages show).
  std::string followed(framework::Response response) {
    return client_->follow(std::move(response)).body;
  }
};

TEST_F(DeliveryNotePagesTest, ListFiltersByStatusAndSearchesIgnoringCase) {
  DeliveryNote draft = make_note("REK-250314/7");
  DeliveryNote signed_note = make_note("REK-250314/8");
  update_delivery_note_status(update_delivery_note_status(signed_note, "issued"), "signed");
  DeliveryNote other = make_note("REK-240101/3");
  update_delivery_note_status(other, "issued");

  // An unknown status value, lost, filters nothing, so all three numbers are listed.
  std::string all = client_->get("/delivery-notes/?status=lost").body;
  for (const char* number : {"PAV-250314/7", "PAV-250314/8", "PAV-240101/3"})
    EXPECT_THAT(all, HasSubstr(number));

  // The lowercase search matches the uppercase numbers, and the signed filter keeps only the
  // signed note.
  std::string found = client_->get("/delivery-notes/?status=signed&q=pav-2503").body;
  EXPECT_THAT(found, HasSubstr("PAV-250314/8"));
  EXPECT_THAT(found, Not(HasSubstr("PAV-250314/7<")));
  // The status filter links keep the search. There is one link per status, with &amp; escaping the
  // ampersand, and one link with the search alone, which drops the status.
  EXPECT_THAT(found, HasSubstr("href=\"?q=pav-2503&amp;status=draft\""));
  EXPECT_THAT(found, HasSubstr("href=\"?q=pav-2503\""));

  // Case folding beyond ASCII: the client's name.
  std::string by_client = client_->get("/delivery-notes/?q=PIRC%C4%92JS").body;
  EXPECT_THAT(by_client, HasSubstr("PAV-240101/3"));
  // A search that matches nothing shows the no-match message.
  EXPECT_THAT(client_->get("/delivery-notes/?q=nekas").body,
              HasSubstr("Meklēšanai neatbilst neviena pavadzīme."));
}

TEST_F(DeliveryNotePagesTest, DetailFormSavesInEveryStatusAndClearsThePdf) {
  DeliveryNote note = make_note();
  // The note is signed and given a PDF first. This shows that the form still saves in the signed
  // status and that saving clears the PDF.
  note = update_delivery_note_status(update_delivery_note_status(note, "issued"), "signed");
  build_delivery_note_pdf(note, "lv");
  auto page = client_->get(detail(note));
  EXPECT_EQ(page.status, 200);
  // Line text is HTML-escaped, money is written with a decimal comma, and the unit shows as its
  // short name; the raw code H87 does not appear.
  EXPECT_THAT(page.body, HasSubstr("Skrūves &lt;M8&gt;"));
  EXPECT_THAT(page.body, HasSubstr("18,76 EUR"));
  EXPECT_THAT(page.body, HasSubstr("<td>gab.</td>"));
  EXPECT_THAT(page.body, Not(HasSubstr("H87")));
  // Its selects are drawn as selects.
  for (std::size_t at = page.body.find("<select"); at != std::string::npos;
       at = page.body.find("<select", at + 1))
    EXPECT_THAT(page.body.substr(at, page.body.find('>', at) - at), HasSubstr("form-select"));
  // The header names the documents the note has: no advance invoice here.
  EXPECT_THAT(page.body, HasSubstr("· gala rēķins <a href=\"/invoices/"));
  EXPECT_THAT(page.body, Not(HasSubstr("avansa rēķins")));
  // Setting only the proforma number snapshot is enough for the header to name the advance
  // invoice.
  DeliveryNote with_advance = stored(note);
  with_advance.related_proforma_number_snapshot = "PRO-250301/1";
  delivery_note_model().update(with_advance, {"related_proforma_number_snapshot"});
  EXPECT_THAT(client_->get(detail(note)).body, HasSubstr("</a> · avansa rēķins PRO-250301/1</p>"));

  // business_description is empty here, so the first post is refused. It answers 200 with the form
  // error, and the PDF path stays unchanged.
  framework::QueryDict form{{"delivery_address", "Noliktava 2, Rīga"},
                            {"issue_place_address", ""},
                            {"transport_info", "Kravas auto"},
                            {"responsible_person", ""},
                            {"notes", ""},
                            {"issued_by_name", "Jānis"},
                            {"received_by_name", ""},
                            {"business_description", ""}};
  auto refused = client_->post(detail(note), form);
  EXPECT_EQ(refused.status, 200);
  EXPECT_THAT(refused.body,
              HasSubstr("Pavadzīmes datus neizdevās saglabāt. Pārbaudi ievadīto informāciju."));
  EXPECT_FALSE(stored(note).pdf_file.empty());

  // With that field filled, the post redirects, the fields are stored, and both the PDF path and
  // its creation time are cleared.
  form.set("business_description", "Preču piegāde");
  auto saved = client_->post(detail(note), form);
  EXPECT_EQ(saved.status, 302);
  EXPECT_THAT(followed(saved), HasSubstr("Pavadzīmes dati saglabāti."));
  DeliveryNote after = stored(note);
  EXPECT_EQ(after.delivery_address, "Noliktava 2, Rīga");
  EXPECT_EQ(after.transport_info, "Kravas auto");
  EXPECT_EQ(after.pdf_file, "");
  EXPECT_FALSE(after.pdf_generated_at);
  EXPECT_EQ(client_->get("/delivery-notes/999/").status, 404);
}

TEST_F(DeliveryNotePagesTest, StatusChangeFollowsOnlyALocalNext) {
  DeliveryNote note = make_note();
  const std::string status = detail(note) + "status/";
  // The history names only the steps taken.
  EXPECT_THAT(client_->get(detail(note)).body, AllOf(HasSubstr("list-group-item\">Izveidota "),
                                                     Not(HasSubstr("list-group-item\">Izsniegta")),
                                                     Not(HasSubstr("list-group-item\">Atcelta"))));
  // GET on the status and generate-pdf endpoints answers 405; both accept only posts.
  EXPECT_EQ(client_->get(status).status, 405);
  EXPECT_EQ(client_->get(detail(note) + "generate-pdf/").status, 405);

  // A local next path is where the post redirects, after the status has moved to issued.
  auto moved = client_->post(status, {{"status", "issued"}, {"next", "/invoices/5/"}});
  EXPECT_EQ(moved.header("Location"), "/invoices/5/");
  EXPECT_EQ(stored(note).status, "issued");
  EXPECT_THAT(client_->get(detail(note)).body, HasSubstr("list-group-item\">Izsniegta "));
  // A refused step back to draft still redirects to next. Without next, the refusal shows as a
  // flash on the detail page.
  auto refused = client_->post(status, {{"status", "draft"}, {"next", "/invoices/5/"}});
  EXPECT_EQ(refused.header("Location"), "/invoices/5/");
  EXPECT_THAT(followed(client_->post(status, {{"status", "draft"}})),
              HasSubstr("Statusu nevar mainīt: Šī pavadzīmes statusa pāreja nav atļauta."));
  // An absolute address on another host is not followed, so the redirect goes to the detail page.
  // The valid step to signed still happens.
  auto elsewhere = client_->post(status, {{"status", "signed"}, {"next", "https://evil.example/"}});
  EXPECT_EQ(elsewhere.header("Location"), detail(note));
  EXPECT_EQ(stored(note).status, "signed");
}

TEST_F(DeliveryNotePagesTest, CreationFromTheInvoicePage) {
  auto invoice = make_final("REK-250314/7");
  add_line(invoice.id, "Dēļi");
  add_line(invoice.id, "Montāža", "10.00", "2.10", 0);
  const std::string create = "/invoices/" + std::to_string(invoice.id) + "/create-delivery-note/";
  EXPECT_EQ(client_->get(create).status, 405);
  auto made = client_->post(create);
  ASSERT_EQ(made.status, 302);
  const std::string page = followed(made);
  EXPECT_THAT(page, HasSubstr("Pavadzīme izveidota."));
  EXPECT_THAT(page,
              HasSubstr("Rinda 2 (Montāža) netika kopēta: nav piesaistīta prece no kataloga."));
  EXPECT_EQ(delivery_note_model().count(), 1u);

  // A second post redirects back to the invoice page with the already-made message and adds no
  // note.
  auto again = client_->post(create);
  EXPECT_EQ(again.header("Location"), "/invoices/" + std::to_string(invoice.id) + "/");
  EXPECT_THAT(followed(again), HasSubstr("Šim rēķinam pavadzīme jau ir izveidota."));

  struct Case {
    invoices::Invoice invoice;
    std::string message;
  };
  // Five invoices each fail one creation rule: draft status, no copyable line, proforma type,
  // cancelled, and credited in full.
  auto draft = make_final("REK-250314/8", "classic_latvian", "draft");
  add_line(draft.id, "Dēļi");
  auto services = make_final("REK-250314/9");
  add_line(services.id, "Montāža", "10.00", "2.10", 0);
  auto proforma = make_final("PRO-250314/1");
  // The proforma is made as a final invoice and then switched by updating document_type alone.
  proforma.document_type = "proforma";
  invoices::invoice_model().update(proforma, {"document_type"});
  auto cancelled = make_final("REK-250314/10", "classic_latvian", "cancelled");
  add_line(cancelled.id, "Dēļi");
  auto credited = make_final("REK-250314/11", "classic_latvian", "credited");
  add_line(credited.id, "Dēļi");
  // Their pages offer no note: the post is refused all the same.
  for (const invoices::Invoice& closed : {cancelled, credited})
    EXPECT_THAT(client_->get("/invoices/" + std::to_string(closed.id) + "/").body,
                AllOf(HasSubstr(closed.invoice_number), Not(HasSubstr("Izveidot pavadzīmi"))));
  for (const Case& c :
       {Case{draft, "Pavadzīmi nevar izveidot: Pavadzīmi nevar izveidot no melnraksta rēķina."},
        Case{services, "Pavadzīmi nevar izveidot: rēķinā nav preču rindu."},
        Case{proforma, "Pavadzīmi var izveidot tikai no gala rēķina."},
        Case{cancelled, "Pavadzīmi nevar izveidot: rēķins ir atcelts."},
        Case{credited, "Pavadzīmi nevar izveidot: rēķins ir pilnībā kreditēts."}}) {
    auto answer =
        client_->post("/invoices/" + std::to_string(c.invoice.id) + "/create-delivery-note/");
    EXPECT_THAT(followed(answer), HasSubstr(c.message)) << c.invoice.invoice_number;
  }
  // None of the refused posts stored a note. Only the first note exists, and an unknown invoice id
  // gives 404.
  EXPECT_EQ(delivery_note_model().count(), 1u);
  EXPECT_EQ(client_->post("/invoices/999/create-delivery-note/").status, 404);
}

TEST_F(DeliveryNotePagesTest, ANoteBehindItsInvoiceIsMarkedAndMadeAgain) {
  auto invoice = make_final("REK-250314/7");
  auto line = add_line(invoice.id, "Dēļi");
  const std::string invoice_page = "/invoices/" + std::to_string(invoice.id) + "/";
  // The note is made through the page post, so the model's list then holds only that note.
  ASSERT_EQ(client_->post(invoice_page + "create-delivery-note/").status, 302);
  DeliveryNote note = delivery_note_model().list().front();
  // Right after creation, neither page marks the note as behind its invoice.
  EXPECT_THAT(client_->get(detail(note)).body, Not(HasSubstr("delivery-note-behind-invoice")));
  EXPECT_THAT(client_->get(invoice_page).body, Not(HasSubstr("Neatbilst rēķinam")));

  // 2 pieces become 3 on the invoice after the note was made.
  line.quantity = support::Decimal::parse("3.000");
  invoices::invoice_line_model().update(line);
  const std::string remake = "/delivery-notes/" + std::to_string(note.id) + "/remake/";
  // Once the invoice line differs, both the note's page and the invoice page show the mark and the
  // remake link.
  EXPECT_THAT(client_->get(detail(note)).body,
              AllOf(HasSubstr("id=\"delivery-note-behind-invoice\""),
                    HasSubstr("pavadzīme vairs neatbilst rēķinam"), HasSubstr(remake)));
  EXPECT_THAT(client_->get(invoice_page).body,
              AllOf(HasSubstr("Neatbilst rēķinam"), HasSubstr(remake)));

  // Made again: the old note is cancelled and the new one shows 3 pieces.
  EXPECT_EQ(client_->get(remake).status, 405);
  // The remake post cancels the old note and makes a new one from the invoice as it is now.
  // Ordering by -id puts the new note first.
  const std::string page = followed(client_->post(remake));
  EXPECT_THAT(page, AllOf(HasSubstr("Pavadzīme izveidota no jauna"),
                          Not(HasSubstr("delivery-note-behind-invoice"))));
  EXPECT_EQ(stored(note).status, "cancelled");
  const auto notes = delivery_note_model().list(framework::Query().order_by({"-id"}));
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(lines_of_note(notes.front().id).at(0).quantity.to_string(), "3.000");
  EXPECT_THAT(client_->get(invoice_page).body, Not(HasSubstr("Neatbilst rēķinam")));

  // A signed note is marked but cannot be replaced.
  DeliveryNote signed_note = notes.front();
  // The new note moves through issued to signed, and then the invoice line text changes. The note
  // is behind again, but it is signed.
  for (const char* status : {"issued", "signed"})
    signed_note = update_delivery_note_status(signed_note, status);
  line = invoices::lines_of(invoice.id).at(0);
  line.description = "Dēļi, ēvelēti";
  invoices::invoice_line_model().update(line);
  EXPECT_THAT(client_->get(detail(signed_note)).body,
              AllOf(HasSubstr("Parakstītu pavadzīmi nevar aizstāt"), Not(HasSubstr("/remake/"))));
  // A remake post is refused anyway: the signed note keeps its status and no third note appears.
  EXPECT_THAT(
      followed(client_->post("/delivery-notes/" + std::to_string(signed_note.id) + "/remake/")),
      HasSubstr("Pavadzīmi nevar izveidot no jauna"));
  EXPECT_EQ(stored(signed_note).status, "signed");
  EXPECT_EQ(delivery_note_model().count(), 2u);
}

// A note made before its invoice was credited in full and changed: it is
// marked, but nothing offers to make it again, and a post is refused.
TEST_F(DeliveryNotePagesTest, ANoteOfAnInvoiceCreditedInFullIsNotMadeAgain) {
  auto invoice = make_final("REK-250314/7");
  auto line = add_line(invoice.id, "Dēļi");
  const std::string invoice_page = "/invoices/" + std::to_string(invoice.id) + "/";
  ASSERT_EQ(client_->post(invoice_page + "create-delivery-note/").status, 302);
  DeliveryNote note = delivery_note_model().list().front();
  line.description = "Dēļi, ēvelēti";
  invoices::invoice_line_model().update(line);
  // The line change puts the note behind its invoice, and then only the invoice status is set to
  // credited.
  invoice.status = "credited";
  invoices::invoice_model().update(invoice, {"status"});

  const std::string remake = "/delivery-notes/" + std::to_string(note.id) + "/remake/";
  EXPECT_THAT(client_->get(detail(note)).body,
              AllOf(HasSubstr("id=\"delivery-note-behind-invoice\""), Not(HasSubstr(remake))));
  EXPECT_THAT(client_->get(invoice_page).body,
              AllOf(HasSubstr("Neatbilst rēķinam"), Not(HasSubstr(remake))));
  EXPECT_THAT(followed(client_->post(remake)),
              HasSubstr("Pavadzīmi nevar izveidot no jauna: rēķins ir pilnībā kreditēts."));
  // The refused remake leaves the note in draft and adds no note.
  EXPECT_EQ(stored(note).status, "draft");
  EXPECT_EQ(delivery_note_model().count(), 1u);
}

TEST_F(DeliveryNotePagesTest, PdfFileEndpointAnswersWithTheCopyOrJson) {
  DeliveryNote note = make_note();
  const std::string pdf = detail(note) + "pdf/";
  // The download button is the page script's in the window, and tells the
  // page's PDF line once the PDF exists.
  const std::string before = client_->get(detail(note)).body;
  EXPECT_THAT(before, HasSubstr("PDF vēl nav izveidots."));
  EXPECT_THAT(before, HasSubstr("formaction=\"" + pdf +
                                "\" data-document-download=\"pdf\" "
                                "data-document-state=\"#delivery-note-pdf-state\""));

  // With the XMLHttpRequest header, the endpoint answers with JSON instead of a page.
  client_->set_header("X-Requested-With", "XMLHttpRequest");
  // An unsupported variant gives 400 with the full payload. ordered_json keeps key order, so the
  // key list checks the exact order. The filename is empty and no PDF is stored.
  auto refused = client_->post(pdf, {{"pdf_variant", "all"}});
  EXPECT_EQ(refused.status, 400);
  auto payload = nlohmann::ordered_json::parse(refused.body);
  std::vector<std::string> keys;
  for (const auto& [key, value] : payload.items()) keys.push_back(key);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"success", "message", "errors", "document_type", "filename",
                                      "folder_path", "display_path", "storage_path"}));
  EXPECT_EQ(payload["errors"], nlohmann::ordered_json({"Neatbalstīts pavadzīmes PDF variants."}));
  EXPECT_EQ(payload["filename"], "");
  EXPECT_EQ(stored(note).pdf_file, "");

  // The variant in the form body, delivery_only, wins over the one in the query string, as the
  // stored pdf_variant shows.
  auto saved = client_->post(pdf + "?pdf_variant=priced", {{"pdf_variant", "delivery_only"}});
  ASSERT_EQ(saved.status, 200) << saved.body;
  payload = nlohmann::ordered_json::parse(saved.body);
  EXPECT_EQ(payload["success"], true);
  EXPECT_EQ(payload["message"], "Pavadzīmes PDF kopija saglabāta nosūtīšanai.");
  // The file name is the note number with the slash turned into a hyphen, plus the language. The
  // copy lands in the documents folder.
  EXPECT_EQ(payload["filename"], "PAV-250314-7_LV.pdf");
  EXPECT_EQ(fs::path(payload["folder_path"].get<std::string>()),
            fs::canonical(root_ / "Dokumenti"));
  EXPECT_TRUE(fs::exists(root_ / "Dokumenti" / "PAV-250314-7_LV.pdf"));
  EXPECT_EQ(stored(note).pdf_variant, "delivery_only");

  // The documents folder is gone: the built file's folder is named instead.
  fs::remove_all(root_ / "Dokumenti");
  // Without the documents folder, the copy fails with 400. folder_path then names the dated folder
  // of the built file, and the filename follows lang=en.
  auto no_copy = client_->post(pdf, {{"lang", "en"}});
  EXPECT_EQ(no_copy.status, 400);
  payload = nlohmann::ordered_json::parse(no_copy.body);
  EXPECT_EQ(payload["message"], "PDF kopijas saglabāšana neizdevās.");
  EXPECT_EQ(fs::path(payload["folder_path"].get<std::string>()).filename(), "2025-03-14");
  EXPECT_EQ(payload["filename"], "PAV-250314-7_EN.pdf");

  client_->remove_header("X-Requested-With");
  store_folder();
  // A plain GET without the header serves the PDF bytes with nosniff and a disposition naming the
  // LV file.
  auto file = client_->get(pdf);
  EXPECT_EQ(file.status, 200);
  EXPECT_EQ(file.header("Content-Type"), "application/pdf");
  EXPECT_EQ(file.header("X-Content-Type-Options"), "nosniff");
  EXPECT_THAT(std::string(file.header("Content-Disposition")), HasSubstr("PAV-250314-7_LV.pdf"));
  EXPECT_EQ(file.body.substr(0, 5), "%PDF-");
  // Made, the page never says the PDF is missing.
  const std::string after = client_->get(detail(note)).body;
  EXPECT_THAT(after, Not(HasSubstr("PDF vēl nav izveidots.")));
  // After the copy is made, the page shows the stored path under exports/2025-03-14.
  EXPECT_THAT(after, HasSubstr(": exports/2025-03-14/PAV-250314-7_LV.pdf</p>"));
}

// A file of the copy's name that this note did not put in the documents
// folder (a restored backup's, another data home's) stays as it is: the
// note's copy takes a name of its own, and keeps it when made again.
TEST_F(DeliveryNotePagesTest, AForeignFileInTheDocumentsFolderIsKept) {
  DeliveryNote note = make_note();
  const fs::path folder = root_ / "Dokumenti";
  fs::create_directories(folder);
  { std::ofstream(folder / "PAV-250314-7_LV.pdf") << "cits fails"; }
  const auto contents = [](const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };

  client_->set_header("X-Requested-With", "XMLHttpRequest");
  // There are two rounds. The first picks the -2 name beside the foreign file and the second
  // reuses it, so no -3 file appears and the foreign file keeps its text.
  for (int round = 0; round < 2; ++round) {
    auto saved = client_->post(detail(note) + "pdf/", {});
    ASSERT_EQ(saved.status, 200) << saved.body;
    const auto payload = nlohmann::ordered_json::parse(saved.body);
    EXPECT_THAT(payload["message"].get<std::string>(),
                AllOf(HasSubstr("Pavadzīmes PDF kopija saglabāta nosūtīšanai."),
                      HasSubstr("PAV-250314-7_LV.pdf"), HasSubstr("PAV-250314-7_LV-2.pdf")));
    // The answer names the copy that was made, where the page looks for it.
    EXPECT_EQ(payload["filename"], "PAV-250314-7_LV-2.pdf");
    EXPECT_EQ(fs::path(payload["storage_path"].get<std::string>()),
              fs::canonical(folder / "PAV-250314-7_LV-2.pdf"));
    EXPECT_EQ(fs::path(payload["folder_path"].get<std::string>()), fs::canonical(folder));
    EXPECT_EQ(contents(folder / "PAV-250314-7_LV.pdf"), "cits fails");
    EXPECT_EQ(contents(folder / "PAV-250314-7_LV-2.pdf").substr(0, 5), "%PDF-");
    EXPECT_FALSE(fs::exists(folder / "PAV-250314-7_LV-3.pdf"));
  }
}

// A full disk, where the PDF is made or where its copy goes, is said in
// the disk message the forms give, with their status; nothing is left.
TEST_F(DeliveryNotePagesTest, AFullDiskIsSaidPlainly) {
  DeliveryNote note = make_note();
  const std::string kDiskFull = "Diskā nepietiek vietas. Atbrīvo vietu un mēģini vēlreiz.";
  client_->set_header("X-Requested-With", "XMLHttpRequest");
  // Both places are filled in turn: the dated exports folder where the PDF is built, and the
  // documents folder the copy goes to.
  for (const fs::path& full : {core::get_profile_exports_dir() / "2025-03-14", root_ / "Dokumenti"}) {
    SCOPED_TRACE(full);
    SmallDisk disk(full);
    // SmallDisk needs a mountable file system; where none can be mounted, the test is skipped.
    if (!disk.mounted()) GTEST_SKIP() << "no file system can be mounted here";
    disk.fill();
    const auto answer = client_->post(detail(note) + "pdf/", {});
    // A full disk answers 507 with the disk message. disk.left() comes back empty, so no partial
    // file remains.
    EXPECT_EQ(answer.status, 507) << answer.body;
    const auto payload = nlohmann::ordered_json::parse(answer.body);
    EXPECT_EQ(payload["success"], false);
    EXPECT_EQ(payload["message"], kDiskFull);
    EXPECT_THAT(disk.left(), ::testing::IsEmpty());
  }
}

TEST_F(DeliveryNotePagesTest, GeneratePdfReturnsToTheDetailPage) {
  DeliveryNote note = make_note();
  // The generate-pdf post redirects to the detail page. lang en gives the EN file, stored under
  // the note's dated exports folder, and an unsupported variant is refused with a flash.
  auto made = client_->post(detail(note) + "generate-pdf/", {{"lang", "en"}});
  EXPECT_EQ(made.header("Location"), detail(note));
  EXPECT_THAT(followed(made), HasSubstr("Pavadzīmes PDF izveidots."));
  EXPECT_EQ(stored(note).pdf_file, "exports/2025-03-14/PAV-250314-7_EN.pdf");
  auto refused = client_->post(detail(note) + "generate-pdf/", {{"pdf_variant", "all"}});
  EXPECT_THAT(followed(refused),
              HasSubstr("PDF nevarēja izveidot: Neatbalstīts pavadzīmes PDF variants."));
}

}  // namespace
}  // namespace tarvelo::delivery_notes
