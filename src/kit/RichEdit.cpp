/*
 * Edits one line of text with a caret index kept here. Keys enter through KeyPress, which edits
 * directly or hands the key's text to Type; every edit that alters the text ends in Changed, which
 * stores it, asks for a repaint and fires the event. The caret is moved before Changed, so it
 * already fits the new text when kTextChanged goes out.
 */
#include "kit/RichEdit.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>

namespace kit {

void RichEdit::Changed(const QString& text) {
  SetText(text.toStdString());
  Invalidate();
  Fire(EventType::kTextChanged);
}

void RichEdit::SetEditText(const std::string& text) {
  const QString value = QString::fromStdString(text);
  // The digits-only rule and the maximum length filter typing alone; neither is applied here.
  caret_ = static_cast<int>(value.size());
  if (text != Text()) Changed(value);
}

void RichEdit::Type(const QString& typed) {
  QString text = QString::fromStdString(Text());
  QString accepted;
  // With digits only, a maximum of 5, text 123 and the caret at 1, typing 4a56 drops the a and
  // stops at the 6 (3 + 2 is 5), giving 14523 with the caret at 3.
  for (QChar c : typed) {
    if (c.category() == QChar::Other_Control) continue;
    if (numberOnly_ && !c.isDigit()) continue;
    if (maxChar_ > 0 && text.size() + accepted.size() >= maxChar_) break;
    accepted += c;
  }
  if (accepted.isEmpty()) return;
  // The text may have become shorter since the caret was set, and QString::insert past the end
  // would pad with spaces.
  caret_ = std::min<int>(caret_, text.size());
  text.insert(caret_, accepted);
  caret_ += static_cast<int>(accepted.size());
  Changed(text);
}

bool RichEdit::KeyPress(QKeyEvent* event) {
  QString text = QString::fromStdString(Text());
  caret_ = std::min<int>(caret_, text.size());
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      Fire(EventType::kReturn);
      return true;
    case Qt::Key_Backspace:
      if (caret_ > 0) {
        text.remove(--caret_, 1);
        Changed(text);
      }
      return true;
    case Qt::Key_Delete:
      if (caret_ < text.size()) {
        text.remove(caret_, 1);
        Changed(text);
      }
      return true;
    case Qt::Key_Left:
      caret_ = std::max(0, caret_ - 1);
      Invalidate();
      return true;
    case Qt::Key_Right:
      caret_ = std::min<int>(text.size(), caret_ + 1);
      Invalidate();
      return true;
    case Qt::Key_Home:
      caret_ = 0;
      Invalidate();
      return true;
    case Qt::Key_End:
      caret_ = static_cast<int>(text.size());
      Invalidate();
      return true;
    default:
      break;
  }
  // Escape and Tab can carry a control character as text, so they are named here to be returned as
  // unhandled.
  if (event->text().isEmpty() || event->key() == Qt::Key_Escape || event->key() == Qt::Key_Tab)
    return false;
  Type(event->text());
  return true;
}

void RichEdit::FocusLost() { Fire(EventType::kKillFocus); }

void RichEdit::MouseUp(QPoint /*point*/, bool /*inside*/) {
  SetPushed(false);
  caret_ = static_cast<int>(QString::fromStdString(Text()).size());
}

void RichEdit::PaintText(QPainter& painter) {
  Control::PaintText(painter);
  if (!focused()) return;
  // The caret after the text (left-aligned single line).
  const QString text = QString::fromStdString(Text());
  const QFontMetrics metrics(Font());
  const int x = rect_.left() + 2 + metrics.horizontalAdvance(text.left(caret_));
  const int height = metrics.height();
  const int y = rect_.top() + (rect_.height() - height) / 2;
  // When the text is wider than the control, the caret stays at the right edge.
  painter.fillRect(QRect(std::min(x, rect_.right() - 1), y, 1, height), TextColor());
}

}  // namespace kit
