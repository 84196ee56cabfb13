// Control events. A handler answers whether the event goes on: true lets it bubble to the
// containers' handlers and the window, false stops it there.
#pragma once

#include <QPoint>
#include <functional>

namespace kit {

class Control;

enum class EventType {
  kClick,         // a button, option, check box or list item was pressed and released
  kSelect,        // an option or check box became selected
  kUnselect,      // an option or check box lost its selection
  kItemSelected,  // a list selected an item (`index`)
  kButtonDown,    // left button pressed on the control
  kMouseEnter,    // the pointer entered the control
  kMouseLeave,    // the pointer left it
  kMouseHover,    // the pointer rested on it
  kTextChanged,   // the edit's text changed
  kKillFocus,     // the edit lost the keyboard focus
  kReturn,        // Return was pressed in the edit
  kScroll,        // a list's view moved (its scroll position changed)
};

struct Event {
  EventType type = EventType::kClick;
  Control* sender = nullptr;  // the control the event happened on
  QPoint position;            // window coordinates, for mouse events
  int index = -1;             // kItemSelected: the new item
};

using EventHandler = std::function<bool(const Event&)>;

}  // namespace kit
