// The administration site's pages over the example models: the staff gate
// and login, the change list (columns, search, filters, sorting, pages), add
// and change with inlines and the model's clean, delete confirmations, and
// user accounts.
#include "framework/admin_pages.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>

#include "example_models.h"
#include "fixture.h"
#include "framework/auth.h"
#include "framework/user_model.h"
#include "support/clock.h"

namespace tarvelo::testing {
namespace {

using framework::InlineAdmin;
using framework::ModelAdmin;
using framework::QueryDict;
using ::testing::HasSubstr;
using ::testing::Not;

// Every account the fixture creates gets this password, so the login posts and the authenticate()
// checks can reuse it.
constexpr const char* kPassword = "Zalais-kalns-2024";

// Builds the site the tests reach under /admin/. It registers the user accounts (the
// /admin/auth/user/ pages) and titles the "shop" app. Items get list columns, search, filters, a
// read-only created_at, and two inlines. The tag inline starts with one blank row and takes at
// most three. The note inline shows no blank rows. Categories only set their list columns.
std::shared_ptr<framework::AdminSite> example_site() {
  auto site = std::make_shared<framework::AdminSite>();
  framework::register_user_admin(*site);
  site->app_name("shop", "Veikals");
  site->add(ModelAdmin(item_model())
                .list_display({"name", "kind", "category", "price", "is_active"})
                .search_fields({"name", "category.name"})
                .list_filter({"is_active", "kind", "category", "created_at"})
                .readonly_fields({"created_at"})
                .inline_model(InlineAdmin(tag_model()).fields({"label"}).extra(1).max_num(3))
                .inline_model(InlineAdmin(note_model()).stacked().extra(0)));
  site->add(ModelAdmin(category_model()).list_display({"name", "is_active"}));
  return site;
}

// Each test gets its own site, tables and client. Users, items and tags made through the helpers
// land in the same database the admin pages read.
class AdminPagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    create_example_tables();
    framework::user_model();
    // A frame that shows the flash messages, as the application's does.
    write_file(
        site_.home / "templates/base.html",
        "{{#messages}}<p class=\"flash\">{{text}}</p>{{/messages}}<main>{{{content}}}</main>");
    // Adds the application's template directory to the site's configuration, next to the frame
    // written into the test home just above.
    site_.config.template_dirs.push_back(std::filesystem::path(TARVELO_SOURCE_APP_DIR) /
                                         "templates");
    // The client is created only after the routes are added, because it is built over the
    // dispatcher.
    framework::add_admin_routes(site_.router(), example_site());
    client_ = std::make_unique<framework::TestClient>(site_.dispatcher());
    // insert() fills in the category's id. item() and the tests use that id as the category
    // reference.
    veg_ = Category{0, "Dārzeņi", true};
    category_model().insert(veg_);
  }

  // Usernames must differ within one test. "anna" is made either by log_in_admin() or directly,
  // never both in the same test.
  framework::User user(const std::string& name, bool staff, bool superuser) {
    framework::NewUser u;
    u.username = name;
    u.password = kPassword;
    u.is_staff = staff;
    u.is_superuser = superuser;
    return framework::create_user(u);
  }
  // Logs in with force_login rather than through the login form, so only the first test exercises
  // the form itself.
  void log_in_admin() { client_->force_login(user("anna", true, true)); }
  // Every item has quantity 1 and belongs to the one category. The returned copy carries the id
  // that insert() assigned, which the tests use to build change and delete URLs.
  Item item(const std::string& name, const char* price = "1", bool active = true) {
    Item i;
    i.name = name;
    i.price = support::Decimal::parse(price);
    i.quantity = support::Decimal::from_int(1);
    i.category = veg_.id;
    i.is_active = active;
    item_model().insert(i);
    return i;
  }
  // The posted add/change form of an item with inline rows.
  QueryDict item_form(const std::string& name, const std::string& price) {
    // Both inline management counts are 0, so this form posts no inline rows. The admin still
    // finds the TOTAL_FORMS and INITIAL_FORMS fields it reads for each inline.
    return {{"name", name},
            {"kind", "good"},
            {"price", price},
            {"quantity", "1"},
            {"category", std::to_string(veg_.id)},
            {"notes", ""},
            {"is_active", "on"},
            {"tag_set-TOTAL_FORMS", "0"},
            {"tag_set-INITIAL_FORMS", "0"},
            {"note_set-TOTAL_FORMS", "0"},
            {"note_set-INITIAL_FORMS", "0"}};
  }

  // `form` with the inline tag rows (existing ones, with an id, first).
  struct TagRow {
    // A nonzero id marks a row that already exists. Zero means a new row.
    std::int64_t id = 0;
    std::string label;
    bool remove = false;
  };
  // Example: rows {{7, "a"}, {0, "b", true}} set TOTAL_FORMS 2 and INITIAL_FORMS 1. They add
  // tag_set-0-id=7 and tag_set-0-label=a, then tag_set-1-label=b and tag_set-1-DELETE=on.
  // INITIAL_FORMS is only a count, so the caller must list the rows with ids first.
  static QueryDict with_tags(QueryDict form, const std::vector<TagRow>& rows) {
    int initial = 0;
    for (const TagRow& r : rows) initial += r.id != 0;
    form.set("tag_set-TOTAL_FORMS", std::to_string(rows.size()));
    form.set("tag_set-INITIAL_FORMS", std::to_string(initial));
    for (std::size_t i = 0; i < rows.size(); ++i) {
      std::string prefix = "tag_set-" + std::to_string(i) + "-";
      if (rows[i].id) form.add(prefix + "id", std::to_string(rows[i].id));
      form.add(prefix + "label", rows[i].label);
      if (rows[i].remove) form.add(prefix + "DELETE", "on");
    }
    return form;
  }

  FrameworkSite site_{"admin_pages"};
  std::unique_ptr<framework::TestClient> client_;
  Category veg_;
};

TEST_F(AdminPagesTest, OnlyActiveStaffPassTheSitesOwnLogin) {
  framework::Response anonymous = client_->get("/admin/");
  // The original path /admin/ comes back percent-encoded in next.
  EXPECT_EQ(anonymous.header("Location"), "/admin/login/?next=%2Fadmin%2F");
  EXPECT_EQ(anonymous.header("Cache-Control"), "no-store");

  framework::User bob = user("bob", false, false);
  client_->force_login(bob);
  // Being logged in is not enough. A user without staff status is still sent to the login page.
  EXPECT_THAT(client_->get("/admin/").header("Location"), HasSubstr("/admin/login/"));
  framework::Response refused = client_->get("/admin/login/?next=/admin/");
  EXPECT_THAT(refused.body, HasSubstr("Jūs esat pieteicies kā bob, taču jums nav piekļuves"));
  framework::Response wrong =
      client_->post("/admin/login/", {{"username", "bob"}, {"password", kPassword}});
  // The right password for a non-staff account still re-renders the form with status 200 instead
  // of redirecting.
  EXPECT_EQ(wrong.status, 200);
  EXPECT_THAT(wrong.body, HasSubstr("Ievadiet pareizu personāla konta lietotājvārdu un paroli."));

  user("anna", true, true);
  framework::Response in =
      client_->post("/admin/login/",
                    {{"username", "anna"}, {"password", kPassword}, {"next", "/admin/shop/item/"}});
  EXPECT_EQ(in.header("Location"), "/admin/shop/item/");
  // A next that leaves the site is not followed.
  EXPECT_EQ(client_->get("/admin/login/?next=//evil.example/").header("Location"), "/admin/");
  framework::Response index = client_->get("/admin/");
  EXPECT_EQ(index.header("Cache-Control"), "no-store");
  EXPECT_THAT(index.body, HasSubstr("Veikals"));
  EXPECT_THAT(index.body, HasSubstr("href=\"/admin/shop/item/\""));
  EXPECT_THAT(index.body, HasSubstr("href=\"/admin/auth/user/\""));

  // Staff without superuser status manage the models but not the accounts.
  client_->force_login(user("cilda", true, false));
  EXPECT_THAT(client_->get("/admin/").body, Not(HasSubstr("/admin/auth/user/")));
  // Both the list and the add page of accounts answer 403 to staff without superuser status, even
  // though the same user reaches the item list.
  EXPECT_EQ(client_->get("/admin/auth/user/").status, 403);
  EXPECT_EQ(client_->get("/admin/auth/user/add/").status, 403);
  EXPECT_EQ(client_->get("/admin/shop/item/").status, 200);
  // An unregistered model name in the path is a 404, not a 403.
  EXPECT_EQ(client_->get("/admin/shop/nope/").status, 404);

  EXPECT_EQ(client_->post("/admin/logout/").header("Location"), "/");
  EXPECT_THAT(client_->get("/admin/").header("Location"), HasSubstr("/admin/login/"));
}

// Four items are made, one of them inactive. Every search and filter below is checked against the
// resulting count line.
TEST_F(AdminPagesTest, ChangeListSearchesFiltersAndSortsByRegisteredColumnsOnly) {
  log_in_admin();
  item("Burkāni", "2");
  item("Ķiploki 50% atlaide", "5", false);
  item("Sīpoli", "3");
  item("Kartupeļi 50", "4");

  framework::Response all = client_->get("/admin/shop/item/");
  for (const char* header : {"Nosaukums", "Veids", "Kategorija", "Cena", "Aktīva"})
    EXPECT_THAT(all.body, HasSubstr(std::string(header) + "</a></th>")) << header;
  // The first item's row shows the kind's label and the category name. Its price 2 is shown as
  // "2,00", with a comma decimal separator.
  EXPECT_THAT(all.body, HasSubstr("<td>Prece</td><td>Dārzeņi</td><td>2,00</td><td>Jā</td>"));
  EXPECT_THAT(all.body, HasSubstr("Ierakstu skaits: 4"));

  // "%25" decodes to a literal "%". Only the name that contains "50%" matches. If % acted as a
  // wildcard, "Kartupeļi 50" would match too.
  framework::Response percent = client_->get("/admin/shop/item/?q=50%25");
  EXPECT_THAT(percent.body, HasSubstr("Ķiploki 50% atlaide"));
  EXPECT_THAT(percent.body, Not(HasSubstr("Kartupeļi 50")));
  // "Dārze" matches no item name. All four rows come back through the category.name search path.
  EXPECT_THAT(client_->get("/admin/shop/item/?q=D%C4%81rze").body, HasSubstr("Ierakstu skaits: 4"));

  framework::Response inactive = client_->get("/admin/shop/item/?is_active=0");
  EXPECT_THAT(inactive.body, HasSubstr("Ierakstu skaits: 1"));
  EXPECT_THAT(inactive.body, HasSubstr("Ķiploki 50% atlaide"));
  // The chosen filter value is shown in bold.
  EXPECT_THAT(inactive.body, HasSubstr("<strong>Nē</strong>"));
  EXPECT_THAT(client_->get("/admin/shop/item/?kind=service").body,
              HasSubstr("Nav atrasts neviens ieraksts."));
  EXPECT_THAT(client_->get("/admin/shop/item/?created_at=today").body,
              HasSubstr("Ierakstu skaits: 4"));
  EXPECT_THAT(client_->get("/admin/shop/item/?category=" + std::to_string(veg_.id)).body,
              HasSubstr("Ierakstu skaits: 4"));
  // An unknown value is no filter.
  EXPECT_THAT(client_->get("/admin/shop/item/?category=abc").body, HasSubstr("Ierakstu skaits: 4"));

  // Compares where the two names first appear in the page. Burkāni has price 2 and Sīpoli has
  // price 3, so an ascending price sort puts Burkāni first.
  auto order_of = [&](const std::string& target) {
    std::string body = client_->get(target).body;
    std::size_t a = body.find(">Burkāni<"), b = body.find(">Sīpoli<");
    return a < b ? "Burkāni first" : "Sīpoli first";
  };
  EXPECT_EQ(order_of("/admin/shop/item/?o=price"), std::string("Burkāni first"));
  EXPECT_EQ(order_of("/admin/shop/item/?o=-price"), std::string("Sīpoli first"));
  // Not a list column: the default order (by name) instead of an error.
  EXPECT_EQ(client_->get("/admin/shop/item/?o=notes").status, 200);
  // If "-notes" were honoured, the order could change. Because it is ignored, the name order puts
  // Burkāni before Sīpoli.
  EXPECT_EQ(order_of("/admin/shop/item/?o=-notes"), std::string("Burkāni first"));
  // The decoded value "name; DROP" is not a registered column. It is ignored and the page still
  // renders.
  EXPECT_EQ(client_->get("/admin/shop/item/?o=name%3B%20DROP").status, 200);
}

TEST_F(AdminPagesTest, TheTodayFilterTakesTheRigaDayTheListShows) {
  // A computer on UTC, at 23:30 on the 16th: in Riga it is already the 17th.
  const char* saved_tz = std::getenv("TZ");
  // The caller's TZ is saved so it can be restored at the end of the test, since the test changes
  // the process-wide time zone.
  std::string saved = saved_tz ? saved_tz : "";
  setenv("TZ", "UTC0", 1);
  tzset();
  using namespace std::chrono;
  // 21:30 UTC on 16 December is 23:30 in Riga, which is UTC+2 in winter.
  auto clock = std::make_shared<support::FixedClock>(sys_days(year{2026} / 12 / 16) + hours(21) +
                                                     minutes(30));
  support::set_clock_for_tests(clock);
  log_in_admin();
  item("Burkāni");  // 23:30 on the 16th in Riga
  // Moving the clock to 23:30 UTC gives 01:30 on the 17th in Riga, while the process's UTC day is
  // still the 16th.
  clock->set(sys_days(year{2026} / 12 / 16) + hours(23) + minutes(30));
  item("Sīpoli");  // 01:30 on the 17th in Riga

  std::string today = client_->get("/admin/shop/item/?created_at=today").body;
  // Only the second item counts as today. The filter therefore uses the Riga day, not the UTC day
  // the process's TZ would give.
  EXPECT_THAT(today, HasSubstr("Ierakstu skaits: 1"));
  EXPECT_THAT(today, HasSubstr(">Sīpoli<"));
  // The clock and TZ are restored so later tests see real time. These lines still run after a
  // failed EXPECT, because EXPECT does not end the test.
  support::reset_clock();
  if (saved_tz)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST_F(AdminPagesTest, ListsGoOneHundredToAPage) {
  log_in_admin();
  // The 150 inserts are grouped into one transaction.
  db::connection().execute("BEGIN");
  // Names run from "Prece 1000" to "Prece 1149". The zero-padded numbers make the name order match
  // the numeric order. Page 1 holds 1000–1099 and page 2 holds 1100–1149.
  for (int i = 0; i < 150; ++i) item("Prece " + std::to_string(1000 + i));
  db::connection().execute("COMMIT");
  framework::Response first = client_->get("/admin/shop/item/");
  EXPECT_THAT(first.body, HasSubstr("Lapa 1 no 2"));
  EXPECT_THAT(first.body, HasSubstr(">Prece 1099<"));
  EXPECT_THAT(first.body, Not(HasSubstr(">Prece 1100<")));
  framework::Response second = client_->get("/admin/shop/item/?page=2&is_active=1");
  EXPECT_THAT(second.body, HasSubstr(">Prece 1149<"));
  EXPECT_THAT(second.body, Not(HasSubstr(">Prece 1099<")));
  // The link back to page 1 keeps the is_active filter. The & is escaped as &amp; in the HTML.
  EXPECT_THAT(second.body, HasSubstr("href=\"?is_active=1&amp;page=1\""));
}

TEST_F(AdminPagesTest, AddChangeAndInlinesRunTheModelsCleanOnEverySave) {
  log_in_admin();
  framework::Response form = client_->get("/admin/shop/item/add/");
  // The add form starts with one tag row because the tag inline's extra is 1. The note inline adds
  // none.
  EXPECT_THAT(form.body, HasSubstr("name=\"tag_set-TOTAL_FORMS\" value=\"1\""));
  EXPECT_THAT(form.body, HasSubstr("name=\"csrfmiddlewaretoken\""));

  // A negative price is refused by the model's clean. The form comes back with status 200 and no
  // item is stored.
  QueryDict bad = item_form("Burkāni", "-1");
  framework::Response refused = client_->post("/admin/shop/item/add/", bad);
  EXPECT_EQ(refused.status, 200);
  EXPECT_THAT(refused.body, HasSubstr("Cena nedrīkst būt negatīva."));
  EXPECT_EQ(item_model().count(), 0u);

  // "2,50" is read with a comma separator and stored as 2.50. The second, blank tag row is posted
  // but creates nothing.
  QueryDict good = with_tags(item_form("Burkāni", "2,50"), {{0, "svaigs"}, {0, ""}});
  // _continue sends the redirect to the new item's change page instead of the list.
  good.add("_continue", "1");
  framework::Response added = client_->post("/admin/shop/item/add/", good);
  ASSERT_EQ(added.status, 302) << added.body;
  // front() is the item just added, because the earlier post stored nothing.
  Item stored = item_model().list().front();
  EXPECT_EQ(added.header("Location"), "/admin/shop/item/" + std::to_string(stored.id) + "/change/");
  EXPECT_EQ(stored.price, support::Decimal::parse("2.50"));
  ASSERT_EQ(tag_model().count(), 1u);  // the blank extra row is skipped

  framework::Response change = client_->get(added.header("Location"));
  EXPECT_THAT(change.body, HasSubstr("Pievienots ieraksts (prece) “Burkāni”."));
  EXPECT_THAT(change.body, HasSubstr("value=\"svaigs\""));
  EXPECT_THAT(change.body, HasSubstr("Izveidota"));  // the read-only column

  Tag tag = tag_model().list().front();
  std::string url = "/admin/shop/item/" + std::to_string(stored.id) + "/change/";
  // The existing tag is relabelled and a new one is added, so tags go from 1 to 2. Without
  // _continue, the redirect goes to the list.
  QueryDict edit = with_tags(item_form("Burkāni", "3"), {{tag.id, "ļoti svaigs"}, {0, "jauns"}});
  ASSERT_EQ(client_->post(url, edit).header("Location"), "/admin/shop/item/");
  EXPECT_EQ(item_model().get(stored.id)->price, support::Decimal::from_int(3));
  EXPECT_EQ(tag_model().get(tag.id)->label, "ļoti svaigs");
  EXPECT_EQ(tag_model().count(), 2u);

  // More rows than the inline allows: nothing changes.
  QueryDict many =
      with_tags(item_form("Burkāni", "4"), {{0, "b0"}, {0, "b1"}, {0, "b2"}, {0, "b3"}});
  // Four rows are over max_num 3. The whole save is refused, so the item's price stays 3 instead
  // of 4.
  framework::Response too_many = client_->post(url, many);
  EXPECT_THAT(too_many.body, HasSubstr("Iesniedziet ne vairāk kā 3 formas."));
  EXPECT_EQ(item_model().get(stored.id)->price, support::Decimal::from_int(3));

  // Another item's row cannot be edited or deleted through this one.
  Item other = item("Sīpoli");
  Tag foreign{0, other.id, "svešs"};
  tag_model().insert(foreign);
  // The row carries the other item's tag id, a new label and DELETE. The foreign tag keeps its
  // label and is not deleted.
  client_->post(url, with_tags(item_form("Burkāni", "3"), {{foreign.id, "mans", true}}));
  EXPECT_EQ(tag_model().get(foreign.id)->label, "svešs");

  // Deleting an inline row.
  QueryDict drop = with_tags(item_form("Burkāni", "3"), {{tag.id, "ļoti svaigs", true}});
  ASSERT_EQ(client_->post(url, drop).status, 302);
  EXPECT_FALSE(tag_model().get(tag.id));
}

// The single category is referenced by the item. This makes the category delete blocked while the
// item delete can cascade.
TEST_F(AdminPagesTest, DeletionConfirmsWhatGoesAlongAndRefusesProtectedRows) {
  log_in_admin();
  Item apple = item("Ābols");
  Tag tag{0, apple.id, "sarkans"};
  tag_model().insert(tag);
  Note note{0, apple.id, "garšīgs"};
  note_model().insert(note);

  std::string cat_url = "/admin/shop/category/" + std::to_string(veg_.id) + "/delete/";
  // The confirmation page lists the item that blocks the delete and leaves out the confirm button.
  framework::Response protected_page = client_->get(cat_url);
  EXPECT_THAT(protected_page.body, HasSubstr("nevar dzēst"));
  EXPECT_THAT(protected_page.body, HasSubstr("<li>prece: Ābols</li>"));
  EXPECT_THAT(protected_page.body, Not(HasSubstr("Jā, dzēst")));
  // Posting anyway also refuses: the page comes back with status 200 and the category is still
  // there.
  framework::Response blocked = client_->post(cat_url);
  EXPECT_EQ(blocked.status, 200);
  EXPECT_THAT(blocked.body, HasSubstr("<li>prece: Ābols</li>"));
  EXPECT_TRUE(category_model().get(veg_.id));

  std::string url = "/admin/shop/item/" + std::to_string(apple.id) + "/delete/";
  framework::Response confirm = client_->get(url);
  EXPECT_THAT(confirm.body, HasSubstr("Vai tiešām dzēst ierakstu (prece) “Ābols”?"));
  EXPECT_THAT(confirm.body, HasSubstr("<li>birka: sarkans</li>"));
  // Both dependents are listed. For the note, only the start of its label is matched.
  EXPECT_THAT(confirm.body, HasSubstr("<li>piezīme: piezīme ("));
  EXPECT_EQ(item_model().count(), 1u);  // showing changes nothing
  framework::Response deleted = client_->post(url);
  EXPECT_EQ(deleted.header("Location"), "/admin/shop/item/");
  EXPECT_FALSE(item_model().get(apple.id));
  // Deleting the item removes its tag, but the note survives with its item reference cleared.
  EXPECT_EQ(tag_model().count(), 0u);
  EXPECT_EQ(note_model().get(note.id)->item, std::nullopt);
  EXPECT_THAT(client_->get("/admin/shop/item/").body,
              HasSubstr("Dzēsts ieraksts (prece) “Ābols”."));
  // Once the item is deleted, its delete page is a 404.
  EXPECT_EQ(client_->get(url).status, 404);
}

TEST_F(AdminPagesTest, UserAccountsAreAddedThroughTheValidatorsAndChangedOnTheSite) {
  log_in_admin();
  framework::Response list = client_->get("/admin/auth/user/");
  for (const char* header :
       {"Lietotājvārds", "E-pasta adrese", "Vārds", "Uzvārds", "Personāla statuss"})
    EXPECT_THAT(list.body, HasSubstr(header)) << header;
  EXPECT_THAT(list.body, HasSubstr(">anna<"));

  // One post shows both password validator messages together, and no user is created.
  framework::Response weak =
      client_->post("/admin/auth/user/add/",
                    {{"username", "janis"}, {"password1", "12345678"}, {"password2", "12345678"}});
  EXPECT_EQ(weak.status, 200);
  EXPECT_THAT(weak.body, HasSubstr("Šī parole ir pārāk bieži lietota."));
  EXPECT_THAT(weak.body, HasSubstr("Šī parole sastāv tikai no cipariem."));
  EXPECT_FALSE(framework::find_user_by_username("janis"));

  framework::Response made =
      client_->post("/admin/auth/user/add/",
                    {{"username", "janis"}, {"password1", kPassword}, {"password2", kPassword}});
  auto janis = framework::find_user_by_username("janis");
  ASSERT_TRUE(janis);
  EXPECT_EQ(made.header("Location"), "/admin/auth/user/" + std::to_string(janis->id) + "/change/");
  EXPECT_TRUE(framework::authenticate("janis", kPassword));
  // A user made on this page has no staff status unless the change page sets it.
  EXPECT_FALSE(janis->is_staff);

  std::string change = "/admin/auth/user/" + std::to_string(janis->id) + "/change/";
  EXPECT_THAT(client_->get(change).body, HasSubstr("/password/\">Mainīt paroli</a>"));
  // The change form carries no password fields. is_superuser is left out, which counts as
  // unchecked.
  ASSERT_EQ(client_
                ->post(change, {{"first_name", "Jānis"},
                                {"last_name", "Bērziņš"},
                                {"email", "janis@example.lv"},
                                {"is_active", "on"},
                                {"is_staff", "on"}})
                .status,
            302);
  janis = framework::find_user_by_username("janis");
  EXPECT_TRUE(janis->is_staff);
  EXPECT_FALSE(janis->is_superuser);
  EXPECT_EQ(janis->first_name, "Jānis");
  // The password is the same one set when the account was added.
  EXPECT_TRUE(framework::authenticate("janis", kPassword));  // the password is untouched

  std::string password = "/admin/auth/user/" + std::to_string(janis->id) + "/password/";
  framework::Response mismatch =
      client_->post(password, {{"password1", "Jauna-parole-77"}, {"password2", "cita"}});
  EXPECT_THAT(mismatch.body, HasSubstr("Abi paroles lauki nesakrīt."));
  // A successful password change redirects back to the user's change page.
  EXPECT_EQ(
      client_->post(password, {{"password1", "Jauna-parole-77"}, {"password2", "Jauna-parole-77"}})
          .header("Location"),
      change);
  EXPECT_TRUE(framework::authenticate("janis", "Jauna-parole-77"));

  // Setting one's own password keeps the session.
  auto anna = framework::find_user_by_username("anna");
  std::string own = "/admin/auth/user/" + std::to_string(anna->id) + "/password/";
  // anna changes her own password while logged in. The next request still passes the staff gate,
  // so her session survives the change.
  client_->post(own, {{"password1", "Cits-kalns-2025"}, {"password2", "Cits-kalns-2025"}});
  EXPECT_EQ(client_->get("/admin/").status, 200);
}

}  // namespace
}  // namespace tarvelo::testing
