#pragma once

// The preview window's commands from the keyboard.

class QPrintPreviewDialog;

namespace plankora::reports {

// Every button of the preview's tool bar takes a Tab stop, and its commands
// take their usual keys: Ctrl+P prints (and so reaches the print dialog's
// PDF file), Ctrl++ and Ctrl+- zoom, Ctrl+Home, Ctrl+Page Up, Ctrl+Page Down
// and Ctrl+End go to the first, previous, next and last page. Each button's
// tip names its key. The preview opens with the focus on its pages (which
// the window names), where the arrow and page keys scroll.
void offerCommandsByKeys(QPrintPreviewDialog& preview);

}  // namespace plankora::reports
