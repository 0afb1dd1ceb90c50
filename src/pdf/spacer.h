// Vertical space in a page flow or a cell. A spacer that does not fit at the
// end of a page, or that would open the second or a later page, is dropped.
#pragma once

#include "pdf/block.h"

namespace tarvelo::pdf {

Block spacer(double height);

// The space before a document's closing block (its closing sentence or
// footer), which never stands alone on a page: when the closing block does
// not fit after the whole space, the space shrinks so that the block still
// ends the page; when it would not fit even without the space, the block
// before the space takes it along to the next page (its last lines or rows,
// or all of it when it cannot split). Elsewhere it is an ordinary spacer.
Block closing_spacer(double height);

}  // namespace tarvelo::pdf
