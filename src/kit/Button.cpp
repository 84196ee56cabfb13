/*
 * Turns Space, Return and Enter into Activate; the key counts as used even when disabled.
 */
#include "kit/Button.h"

#include <QKeyEvent>

namespace kit {

bool Button::KeyPress(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
      event->key() == Qt::Key_Enter) {
    Activate();
    return true;
  }
  return false;
}

}  // namespace kit
