/*
 * Tests XsdSchema and SchemaCache. It loads the UBL Invoice schema with its imports and validates
 * documents, and checks that load failures throw SchemaLoadError. The cache keeps a bounded number
 * of schemas and drops the least recently used. It does not keep failed loads, and the shared
 * schemas it hands out stay usable after being dropped and can validate on many threads at once.
 */
#include "xml/xsd_schema.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <regex>
#include <thread>

#include "shared_data.h"
#include "test_dirs.h"
#include "xml/safe_parse.h"

namespace tarvelo::xml {
namespace {
namespace fs = std::filesystem;

// The shared data folder is fixed at build time.
const fs::path kShared = TARVELO_SHARED_DIR "/validation";
const fs::path kInvoiceXsd = kShared / "xsd/ubl21/maindoc/UBL-Invoice-2.1.xsd";

void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

// A schema whose one element `name` holds an integer.
std::string int_schema(const std::string& name) {
  return "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'><xs:element name='" + name +
         "' type='xs:int'/></xs:schema>";
}

TEST(XsdSchemaTest, UblSchemaWithItsImportsAcceptsTheExampleAndExplainsFaults) {
  TARVELO_SKIP_WITHOUT_RULE_FILES();
  auto schema = XsdSchema::load(kInvoiceXsd);
  Document example =
      parse_untrusted_xml(testing::read_file(kShared / "examples/peppol/base-example.xml"));
  XsdSchema::Outcome outcome = schema->validate(example);
  EXPECT_TRUE(outcome.valid);
  EXPECT_TRUE(outcome.errors.empty());

  std::string text = testing::read_file(kShared / "examples/peppol/base-example.xml");
  // 15 is the length of "<cbc:IssueDate>", so an element the schema does not allow is inserted
  // just before the issue date.
  text.replace(text.find("<cbc:IssueDate>"), 15, "<cbc:Wrong>1</cbc:Wrong><cbc:IssueDate>");
  outcome = schema->validate(parse_untrusted_xml(text));
  EXPECT_FALSE(outcome.valid);
  ASSERT_EQ(outcome.errors.size(), 1u);
  // The message holds a location, level, domain and code, then the element in {namespace}name
  // form. The line number varies, so a regular expression is matched.
  EXPECT_TRUE(std::regex_match(outcome.errors[0],
                               std::regex("<string>:[0-9]+:0:ERROR:SCHEMASV:"
                                          "SCHEMAV_ELEMENT_CONTENT: Element '\\{urn:oasis:"
                                          "[^}]*\\}Wrong': This element is not expected\\..*")))
      << outcome.errors[0];
}

TEST(XsdSchemaTest, UnreadableSchemasThrowWithTheReason) {
  const fs::path dir = testing::fresh_test_dir("xsd");
  write(dir / "broken.xsd", "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'>");
  write(dir / "wrong.xsd",
        "<xs:schema xmlns:xs='http://www.w3.org/2001/XMLSchema'><xs:bogus/></xs:schema>");
  // A missing file, an unclosed schema and a schema with an unknown element must each throw with a
  // non-empty reason.
  for (const char* name : {"missing.xsd", "broken.xsd", "wrong.xsd"}) {
    try {
      XsdSchema::load(dir / name);
      ADD_FAILURE() << name;
    } catch (const SchemaLoadError& e) {
      EXPECT_NE(std::string(e.what()), "") << name;
    }
  }
}

TEST(XsdSchemaTest, CacheKeepsFourSchemasDropsTheLeastRecentlyUsedAndRetriesFailures) {
  const fs::path dir = testing::fresh_test_dir("cache");
  for (int i = 1; i <= 5; ++i) write(dir / (std::to_string(i) + ".xsd"), int_schema("n"));
  auto path = [&](int i) { return dir / (std::to_string(i) + ".xsd"); };
  // Traced with capacity 4: after loading 1 to 4 and touching 1 again, the order from least recent
  // is 2, 3, 4, 1, so loading 5 drops 2.
  SchemaCache cache(4);
  auto first = cache.get(path(1));
  EXPECT_EQ(cache.get(path(1)), first);  // parsed once
  for (int i = 2; i <= 4; ++i) cache.get(path(i));
  cache.get(path(1));  // now the most recently used
  cache.get(path(5));
  EXPECT_EQ(cache.size(), 4u);
  EXPECT_TRUE(cache.contains(path(1)));
  EXPECT_FALSE(cache.contains(path(2)));
  // A dropped schema that a caller still holds keeps working.
  auto second = cache.get(path(3));
  for (int i = 6; i <= 9; ++i) {
    write(dir / (std::to_string(i) + ".xsd"), int_schema("n"));
    cache.get(path(i));
  }
  EXPECT_FALSE(cache.contains(path(3)));
  EXPECT_TRUE(second->validate(parse_untrusted_xml("<n>5</n>")).valid);

  // A file that fails to load is tried again on the next call.
  const fs::path late = dir / "late.xsd";
  write(late, "not a schema");
  // The failed load is not cached, so after the file is rewritten the next call loads a working
  // schema.
  EXPECT_THROW(cache.get(late), SchemaLoadError);
  EXPECT_FALSE(cache.contains(late));
  write(late, int_schema("n"));
  EXPECT_TRUE(cache.get(late)->validate(parse_untrusted_xml("<n>1</n>")).valid);
}

TEST(XsdSchemaTest, OneSchemaServesManyThreadsAtOnce) {
  const fs::path dir = testing::fresh_test_dir("threads");
  write(dir / "n.xsd", int_schema("n"));
  SchemaCache cache;
  std::vector<std::thread> threads;
  std::atomic<int> right{0};
  // 8 threads of 50 calls give 400. (i + t) % 2 alternates valid and invalid documents, so both
  // outcomes are checked at the same time.
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        auto schema = cache.get(dir / "n.xsd");
        const bool good = (i + t) % 2 == 0;
        XsdSchema::Outcome outcome =
            schema->validate(parse_untrusted_xml(good ? "<n>7</n>" : "<n>seven</n>"));
        // A call counts only if both its validity and the presence of errors match the expected
        // outcome.
        if (outcome.valid == good && outcome.errors.empty() == good) ++right;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(right, 400);
}

}  // namespace
}  // namespace tarvelo::xml
