#pragma once

#include <functional>

#include <QComboBox>

namespace velnarod::gui {

// A drop-down whose change handler runs for every choice, by the user or from
// code, also when the chosen option was already selected. QComboBox alone
// stays silent in that case, and the settings panel depends on it (choosing
// the current language again saves it again). Shows "(Select one)", in the
// interface language, while nothing is chosen.
class SelectBox : public QComboBox {
    Q_OBJECT

public:
    using Handler = std::function<void(const QString&)>;

    explicit SelectBox(QWidget* parent = nullptr);

    // Replaces the options; afterwards nothing is chosen.
    void setOptions(const QStringList& options);

    // Chooses the option with exactly this text and runs the handler. A text
    // that is not an option changes nothing.
    void setSelected(const QString& option);

    // The chosen option's text, or empty when nothing is chosen.
    QString selected() const;

    void setOnChanged(Handler handler) { onChanged_ = std::move(handler); }

private:
    void choose(int index);

    Handler onChanged_;
};

}  // namespace velnarod::gui
