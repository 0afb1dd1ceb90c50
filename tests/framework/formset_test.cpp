// Formsets: the conventional field names, empty extra forms, deletion.
#include "framework/formset.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tarvelo::framework {
namespace {

// Tests Formset, which repeats one form factory under names of the form prefix-index-field and
// reads the number of forms from a management block of TOTAL_FORMS and INITIAL_FORMS, with
// optional MIN and MAX counts. The lines helper makes a "lines" set with one extra blank form and
// deletion allowed; each test binds posted data, calls is_valid and inspects per-form results,
// non-form errors or the template. Extra forms left as shown are skipped, deleted forms are not
// validated, and broken count rules give Latvian messages.
Formset lines() {
  Formset set("lines", [] {
    Form f;
    f.add(Field::text("description"));
    f.add(Field::decimal("quantity").initial(support::Decimal::parse("1")));
    return f;
  });
  // The builder calls chain; extra(1) adds one blank form after the initial rows, which is why the
  // template test sees two forms.
  set.extra(1).can_delete(true);
  return set;
}

TEST(FormsetTest, BindsPrefixedFormsAndSkipsUntouchedExtraForms) {
  Formset set = lines();
  set.set_initial({{{"id", "11"}, {"description", "Vecā rinda"}, {"quantity", "2"}}});
  // TOTAL_FORMS 3 with INITIAL_FORMS 1 makes form 0 the existing row and forms 1 and 2 extra; form
  // 2 posts its initial quantity "1" and an empty description, so it counts as untouched.
  set.bind(QueryDict{{"lines-TOTAL_FORMS", "3"},
                     {"lines-INITIAL_FORMS", "1"},
                     {"lines-MIN_NUM_FORMS", "0"},
                     {"lines-MAX_NUM_FORMS", "1000"},
                     {"lines-0-id", "11"},
                     {"lines-0-description", "Vecā rinda"},
                     {"lines-0-quantity", "2,5"},
                     {"lines-1-description", "Jauna"},
                     {"lines-1-quantity", "3"},
                     {"lines-2-description", ""},
                     {"lines-2-quantity", "1"}});
  ASSERT_TRUE(set.is_valid());
  ASSERT_EQ(set.size(), 3u);
  // id_of reads the posted id of an initial form; a new form has none.
  EXPECT_EQ(set.id_of(0), 11);
  EXPECT_FALSE(set.id_of(1));
  EXPECT_EQ(*set.form(0).decimal("quantity"), support::Decimal::parse("2.5"));
  EXPECT_EQ(set.form(1).text("description"), "Jauna");
  EXPECT_FALSE(set.is_empty(1));
  EXPECT_TRUE(set.is_empty(2));  // left as shown: not validated, skipped
}

TEST(FormsetTest, DeletedFormsAreNotValidatedAndBadFormsFail) {
  Formset set = lines();
  set.bind(QueryDict{{"lines-TOTAL_FORMS", "2"},
                     {"lines-INITIAL_FORMS", "1"},
                     {"lines-0-id", "5"},
                     {"lines-0-DELETE", "on"},
                     {"lines-1-description", "X"},
                     {"lines-1-quantity", "abc"}});
  EXPECT_FALSE(set.is_valid());
  // Form 0 is marked deleted, and its missing description raises no required error.
  EXPECT_TRUE(set.is_deleted(0));
  EXPECT_TRUE(set.form(0).errors("description").empty());
  // A quantity that is not a number gives the plain number message.
  EXPECT_EQ(set.form(1).errors("quantity").at(0), "Ievadiet skaitli.");
}

// The count agrees with its noun: "1 formu", "2 formas", "21 formu", "11 formas".
TEST(FormsetTest, CountMessagesAgreeWithTheirNumber) {
  for (const auto& [count, words] : std::vector<std::pair<int, std::string>>{
           {1, "1 formu"}, {2, "2 formas"}, {11, "11 formas"}, {21, "21 formu"}}) {
    Formset few = lines();
    // min_num with validate_min asks for count forms while none are posted, so the count goes into
    // the message.
    few.extra(0).min_num(count).validate_min(true);
    few.bind(QueryDict{{"lines-TOTAL_FORMS", "0"}, {"lines-INITIAL_FORMS", "0"}});
    EXPECT_FALSE(few.is_valid());
    EXPECT_EQ(few.non_form_errors().at(0), "Iesniedziet vismaz " + words + ".");
  }
  Formset many = lines();
  // max_num 1 with validate_max, while two filled forms are posted.
  many.max_num(1).validate_max(true);
  many.bind(QueryDict{{"lines-TOTAL_FORMS", "2"},
                      {"lines-INITIAL_FORMS", "0"},
                      {"lines-0-description", "A"},
                      {"lines-1-description", "B"}});
  EXPECT_FALSE(many.is_valid());
  EXPECT_EQ(many.non_form_errors().at(0), "Iesniedziet ne vairāk kā 1 formu.");
}

TEST(FormsetTest, MissingManagementFormIsAnError) {
  Formset set = lines();
  // Without the management block the set is invalid with exactly one non-form error.
  set.bind(QueryDict{{"lines-0-description", "X"}});
  EXPECT_FALSE(set.is_valid());
  EXPECT_EQ(set.non_form_errors().size(), 1u);
}

TEST(FormsetTest, TemplateHasManagementFormAndEmptyForm) {
  Formset set = lines();
  set.set_initial({{{"id", "11"}, {"description", "A"}}});
  TemplateData t = set.to_template();
  const std::string management = t.find("management_form")->as_string();
  // TOTAL_FORMS is 2: one initial row plus one extra form.
  EXPECT_NE(management.find("name=\"lines-TOTAL_FORMS\" value=\"2\""), std::string::npos);
  EXPECT_NE(management.find("name=\"lines-INITIAL_FORMS\" value=\"1\""), std::string::npos);
  ASSERT_EQ(t.find("forms")->size(), 2u);
  const TemplateData& first = t.find("forms")->items()[0];
  EXPECT_EQ(first.find("description")->find("name")->as_string(), "lines-0-description");
  EXPECT_EQ(first.find("id")->find("value")->as_string(), "11");
  // empty_form puts the literal "__prefix__" in place of the index in its field names.
  EXPECT_EQ(t.find("empty_form")->find("description")->find("name")->as_string(),
            "lines-__prefix__-description");
}

}  // namespace
}  // namespace tarvelo::framework
