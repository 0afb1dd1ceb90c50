// The layout previews the build draws are served as static files.
#include <gmock/gmock.h>

#include "page_test_home.h"

namespace tarvelo::invoice_system {
namespace {
using namespace tarvelo::testing;

class InvoicePreviewStaticTest : public PageTest {};

TEST_F(InvoicePreviewStaticTest, PreviewsAreServedUnderStatic) {
  for (const char* path : {"/static/img/invoice_templates/invoice_classic_latvian.png",
                           "/static/img/invoice_templates/proforma_neo_brutalism.png"}) {
    framework::Response r = client_->get(path);
    EXPECT_EQ(r.status, 200) << path;
    EXPECT_EQ(r.header("Content-Type"), "image/png") << path;
    EXPECT_EQ(r.body.substr(1, 3), "PNG") << path;
  }
}

}  // namespace
}  // namespace tarvelo::invoice_system
