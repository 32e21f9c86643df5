/*
 * Builds one row widget per notebook cell and swaps single rows as results arrive. The reset call
 * fills the layout and the cell type labels together, so a cell's index is both its place in the
 * layout and its place in the labels. Each later result goes through makeRow, which builds a whole
 * new row to take the old one's place. Clicks on a failed cell's buttons leave only as signals,
 * and whether those buttons are enabled is remembered for rows built later.
 */
#include "check_results_view.h"

#include "check/package_install.h"
#include "text.h"

#include <algorithm>
#include <cmath>

#include <QByteArray>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace velnarod::gui {
namespace {

constexpr int kThumbnailWidth = 160;

// At the screen's scale, so that a thumbnail is as sharp at 150 % as at 100 %.
QPixmap thumbnailPixmap(const QPixmap& image, qreal scale) {
    // An image is never enlarged, and its laid out width stays the same at every scale. An image
    // 400 pixels wide at scale 1.5 gets 240 device pixels and a ratio of 1.5. One of 200 pixels
    // has too few for that, so it keeps its 200 with a ratio of 1.25. Both show 160 wide. The
    // image must not be null, as its width of 0 would be the divisor.
    const int logicalWidth = std::min(kThumbnailWidth, image.width());
    const int deviceWidth =
        std::min(image.width(), static_cast<int>(std::ceil(logicalWidth * scale)));
    QPixmap scaled = image.scaledToWidth(deviceWidth, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(static_cast<qreal>(deviceWidth) / logicalWidth);
    return scaled;
}

QLabel* thumbnail(const std::string& base64, std::size_t cell, int n, qreal scale) {
    QPixmap pixmap;
    pixmap.loadFromData(QByteArray::fromBase64(QByteArray::fromStdString(base64)), "PNG");
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("cellImageLabel"));
    label->setAccessibleName(qTf("check.imageName", n, static_cast<int>(cell + 1)));
    // Data that does not decode as PNG leaves the pixmap null; the label then stays without a
    // picture but keeps its accessible name.
    if (!pixmap.isNull()) {
        label->setPixmap(thumbnailPixmap(pixmap, scale));
    }
    return label;
}

}  // namespace

QString stateMark(check::CellState state) {
    switch (state) {
    case check::CellState::Ran:
        return QStringLiteral("✓");
    case check::CellState::Failed:
        return QStringLiteral("✗");
    case check::CellState::NotRun:
        break;
    }
    return QStringLiteral("–");
}

CheckResultsView::CheckResultsView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("checkResultsView"));
    setAccessibleName(qT("check.title"));
    rows_ = new QVBoxLayout(this);
    rows_->setContentsMargins(0, 0, 0, 0);
}

void CheckResultsView::clear() {
    // Deleting a layout item does not delete the widget it holds, so both are deleted, the widget
    // first while the item can still name it.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    typeLabels_.clear();
}

void CheckResultsView::reset(const notebook::Notebook& notebook) {
    clear();
    for (std::size_t i = 0; i < notebook.Cells.size(); ++i) {
        // The type label has to be stored before makeRow runs, because makeRow looks it up by the
        // cell's index.
        typeLabels_.push_back(notebook.Cells[i].CellType == "code" ? qT("cell.type.code")
                                                                   : qT("cell.type.markdown"));
        check::CellResult result;
        result.index = i;
        rows_->addWidget(makeRow(result));
    }
}

void CheckResultsView::showResult(const check::CellResult& result) {
    // An index without a row gives null here, so a result for a cell that is not shown is dropped
    // before makeRow would look up its label.
    QLayoutItem* old = rows_->itemAt(static_cast<int>(result.index));
    if (old == nullptr) {
        return;
    }
    QWidget* previous = old->widget();
    // replaceWidget hands back the old layout item, now owned by the caller, but leaves the old
    // widget alive; hence the two deletes.
    delete rows_->replaceWidget(previous, makeRow(result));
    delete previous;
}

void CheckResultsView::setActionsEnabled(bool enabled) {
    actionsEnabled_ = enabled;
    for (auto* button : findChildren<QPushButton*>()) {
        // A button's parent is the container from makeActions, so the whole group is switched at
        // once.
        button->parentWidget()->setEnabled(enabled);
    }
}

QWidget* CheckResultsView::makeRow(const check::CellResult& result) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("cellResultRow"));
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    QString text = qTf("check.cellItem", fromQ(stateMark(result.state)),
                       static_cast<int>(result.index + 1), fromQ(typeLabels_.at(result.index)));
    if (result.state == check::CellState::Failed) {
        text += QStringLiteral(" ") + toQ(result.errorText());
    }
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("cellResultLabel"));
    label->setTextFormat(Qt::PlainText);  // error texts come from the notebook's code
    label->setWordWrap(true);
    layout->addWidget(label);
    int n = 0;
    for (const std::string& image : result.pngImages()) {
        // The ratio is taken from this view, since the new row has no parent yet. Pictures count
        // from 1 within their cell.
        layout->addWidget(thumbnail(image, result.index, ++n, devicePixelRatioF()));
    }
    if (result.state == check::CellState::Failed) {
        layout->addWidget(makeActions(result));
    }
    return row;
}

QWidget* CheckResultsView::makeActions(const check::CellResult& result) {
    auto* actions = new QWidget;
    actions->setEnabled(actionsEnabled_);
    auto* layout = new QHBoxLayout(actions);
    layout->setContentsMargins(0, 0, 0, 0);
    // Copied because the click handlers run long after the result reference has gone.
    const std::size_t index = result.index;
    auto* repair = new QPushButton(qT("button.repair"));
    repair->setObjectName(QStringLiteral("repairButton"));
    repair->setAccessibleName(qTf("button.repairCell", static_cast<int>(index + 1)));
    connect(repair, &QPushButton::clicked, this, [this, index] { emit repairRequested(index); });
    layout->addWidget(repair);
    if (const auto module = check::missingModule(result)) {
        const QString package = toQ(check::packageForModule(*module));
        auto* install = new QPushButton(qTf("button.install", fromQ(package)));
        install->setObjectName(QStringLiteral("installButton"));
        const QString names = qTf("button.installFor", fromQ(package), *module);
        install->setAccessibleName(names);
        install->setToolTip(names);
        connect(install, &QPushButton::clicked, this,
                [this, package] { emit installRequested(package); });
        layout->addWidget(install);
    }
    layout->addStretch(1);
    return actions;
}

}  // namespace velnarod::gui
