#pragma once

#include <QLabel>

namespace velnarod::gui {

// Rich text parsed from Markdown, wrapped at word boundaries. text() keeps
// the Markdown source, which is what the rest of the program reasons about.
class MarkdownLabel : public QLabel {
    Q_OBJECT

public:
    explicit MarkdownLabel(const QString& markdown, QWidget* parent = nullptr);

    // Also gives the label the plain words as its accessible name.
    void setMarkdown(const QString& markdown);
};

}  // namespace velnarod::gui
