#include "markdown_label.h"

#include "markdown_text.h"
#include "text.h"

namespace velnarod::gui {

MarkdownLabel::MarkdownLabel(const QString& markdown, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::MarkdownText);
    setWordWrap(true);
    // Model replies and user input end up here; never follow links from them.
    setOpenExternalLinks(false);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
    setMarkdown(markdown);
}

void MarkdownLabel::setMarkdown(const QString& markdown) {
    setText(markdown);
    // Screen readers would otherwise read the marks ("### Task", "> Ready").
    setAccessibleName(toQ(markdownPlainText(fromQ(markdown))));
}

}  // namespace velnarod::gui
