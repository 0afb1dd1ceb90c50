// The delivery-note models, registered on first build.
#include "delivery_notes/models.h"

#include "delivery_notes/delivery_note.h"
#include "delivery_notes/delivery_note_line.h"

namespace tarvelo::delivery_notes {

void register_models() {
  delivery_note_model();
  delivery_note_line_model();
}

}  // namespace tarvelo::delivery_notes
