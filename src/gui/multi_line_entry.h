#pragma once

#include <QPlainTextEdit>

namespace velnarod::gui {

// A multi-line entry that never wraps (long lines scroll sideways) and is
// always tall enough to show a given number of rows. Tab moves the focus on
// instead of inserting a tab, so the form stays keyboard-navigable.
class MultiLineEntry : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit MultiLineEntry(int minVisibleRows, QWidget* parent = nullptr);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

private:
    int heightForRows() const;

    int minVisibleRows_;
};

}  // namespace velnarod::gui
