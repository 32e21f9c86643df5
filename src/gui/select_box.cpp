#include "select_box.h"

#include "text.h"

namespace velnarod::gui {

SelectBox::SelectBox(QWidget* parent) : QComboBox(parent) {
    setPlaceholderText(qT("placeholder.selectOne"));
    // activated fires for every user choice, changed or not; currentIndexChanged
    // is deliberately not used so code-driven changes run the handler once.
    connect(this, &QComboBox::activated, this, &SelectBox::choose);
}

void SelectBox::setOptions(const QStringList& options) {
    clear();
    addItems(options);
    setCurrentIndex(-1);
}

void SelectBox::setSelected(const QString& option) {
    const int index = findText(option, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0) {
        choose(index);
    }
}

QString SelectBox::selected() const {
    return currentIndex() < 0 ? QString() : currentText();
}

void SelectBox::choose(int index) {
    setCurrentIndex(index);
    if (onChanged_) {
        onChanged_(itemText(index));
    }
}

}  // namespace velnarod::gui
