#include "markdown_label.h"

namespace velnarod::gui {

MarkdownLabel::MarkdownLabel(const QString& markdown, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::MarkdownText);
    setWordWrap(true);
    // Model replies and user input end up here; never follow links from them.
    setOpenExternalLinks(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setText(markdown);
}

}  // namespace velnarod::gui
