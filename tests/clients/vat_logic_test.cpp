#include "clients/vat_logic.h"

#include <gtest/gtest.h>

namespace tarvelo::clients {
namespace {

support::Decimal rate(const char* text) { return support::Decimal::parse(text); }

TEST(VatLogic, DefaultsByCountryTypeAndValidity) {
  struct Case {
    const char* country;
    const char* type;
    bool valid;
    VatDefaults expected;
  };
  const VatDefaults domestic{"domestic", rate("21.00"), "S", ""};
  const VatDefaults b2b{"eu_b2b_reverse_charge", rate("0.00"), "AE", "Reverse charge"};
  const VatDefaults b2c{"eu_b2c_standard_vat", rate("21.00"), "S", ""};
  // An export of goods is zero-rated (G), not outside the scope of VAT.
  const VatDefaults export_{"export_outside_eu", rate("0.00"), "G", "export"};
  const Case cases[] = {
      {"LV", "legal_person", true, domestic},    {" lv", "legal_person", false, domestic},
      {"LV", "natural_person", false, domestic}, {"DE", "legal_person", true, b2b},
      {"GR", "legal_person", true, b2b},         {"DE", "legal_person", false, b2c},
      {"DE", "natural_person", true, b2c},       {"GB", "legal_person", true, export_},
      {"", "legal_person", false, export_},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.country) + " " + c.type);
    VatDefaults got = determine_client_vat_logic(c.country, c.type, c.valid);
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(got.default_vat_rate.to_string(), c.expected.default_vat_rate.to_string());
  }
}

TEST(VatLogic, ManualClientKeepsItsStoredInvoiceSettings) {
  const VatDefaults stored{"manual", rate("5.00"), "Z", "own text"};
  int derived = 0;
  auto derive = [&] {
    ++derived;
    return determine_client_vat_logic("LV", "legal_person", false);
  };
  EXPECT_EQ(get_default_invoice_vat_settings(stored, derive),
            (InvoiceVatSettings{rate("5.00"), "Z", "own text"}));
  EXPECT_EQ(derived, 0);
  VatDefaults not_manual = stored;
  not_manual.transaction_vat_type = "eu_b2b_reverse_charge";
  EXPECT_EQ(get_default_invoice_vat_settings(not_manual, derive),
            (InvoiceVatSettings{rate("21.00"), "S", ""}));
  EXPECT_EQ(derived, 1);
}

// Goods and services of one client may take different bases: an EU
// business's goods the intra-Community supply, an export client's services
// the services basis; a manual client's choice holds for every line.
TEST(VatLogic, GoodsAndServicesTakeTheBasisThatFitsThem) {
  struct Case {
    const char* type;
    InvoiceVatSettings client;
    InvoiceVatSettings goods;
    InvoiceVatSettings services;
  };
  const InvoiceVatSettings reverse{rate("0.00"), "AE", "Reverse charge"};
  const InvoiceVatSettings supply{rate("0.00"), "K", "eu_supply"};
  const InvoiceVatSettings exported{rate("0.00"), "G", "export"};
  const InvoiceVatSettings abroad{rate("0.00"), "E", "service_outside_eu"};
  const InvoiceVatSettings domestic{rate("21.00"), "S", ""};
  const Case cases[] = {
      {"eu_b2b_reverse_charge", reverse, supply, reverse},
      {"export_outside_eu", exported, exported, abroad},
      {"domestic", domestic, domestic, domestic},
      {"manual", reverse, reverse, reverse},
      {"manual", exported, exported, exported},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + " " + c.client.vat_category);
    EXPECT_EQ(line_vat_settings(c.client, c.type, true), c.goods);
    EXPECT_EQ(line_vat_settings(c.client, c.type, false), c.services);
  }
}

// Only a business whose lines take the export gives its services the
// services basis over an item's own exemption: a natural person abroad is
// served where the seller is, and a manual client's choice holds.
TEST(VatLogic, ServicesOfABusinessOutsideTheEuTakeItsBasisOverTheirItems) {
  const InvoiceVatSettings exported{rate("0.00"), "G", "export"};
  const InvoiceVatSettings reverse{rate("0.00"), "AE", "Reverse charge"};
  EXPECT_TRUE(services_take_client_basis(exported, "export_outside_eu", "legal_person"));
  EXPECT_FALSE(services_take_client_basis(exported, "export_outside_eu", "natural_person"));
  EXPECT_FALSE(services_take_client_basis(exported, "manual", "legal_person"));
  EXPECT_FALSE(services_take_client_basis(reverse, "eu_b2b_reverse_charge", "legal_person"));
}

}  // namespace
}  // namespace tarvelo::clients
