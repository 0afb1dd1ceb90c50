// Vertical space in a page flow or a cell. A spacer that does not fit at the
// end of a page, or that would open the second or a later page, is dropped.
#pragma once

#include "pdf/block.h"

namespace tarvelo::pdf {

Block spacer(double height);

}  // namespace tarvelo::pdf
