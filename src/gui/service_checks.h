#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace velnarod::services {
class ConnectionTestJob;
class ModelListJob;
}  // namespace velnarod::services

namespace velnarod::gui {

class App;

// The settings as typed in the form, not yet saved.
struct TypedSettings {
    std::string provider;
    std::string apiBase;  // empty: the catalogue's
    std::string apiKey;
    std::string model;
};

// What the settings tab asks the service before the settings are saved: the
// models it offers, and whether one small request works. Both run in the
// background and end in a quiet note beside their control, never a dialog.
class ServiceChecks : public QObject {
    Q_OBJECT

public:
    using Source = std::function<TypedSettings()>;

    ServiceChecks(App& app, Source typed, QWidget* parent);
    ~ServiceChecks() override;

    QPushButton* refreshButton() const { return refreshButton_; }
    QLabel* modelNote() const { return modelNote_; }
    QPushButton* testButton() const { return testButton_; }
    QLabel* connectionNote() const { return connectionNote_; }

    // Asks for the model list. `byUser`: a note says why when it cannot be
    // asked; otherwise that ends quietly.
    void listModels(bool byUser);
    // Forgets what the notes said and stops what runs, for another provider.
    void reset();

    // The base URL a request goes to for typed settings.
    static std::string baseOf(const TypedSettings& typed);

signals:
    void modelsListed(const std::vector<std::string>& models);

private:
    void testConnection();
    void onListFinished();
    void onTestFinished();
    // Why nothing can be sent for the settings, or an empty text.
    QString refusal(const TypedSettings& typed) const;

    App& app_;
    Source typed_;
    QPushButton* refreshButton_;
    QLabel* modelNote_;
    QPushButton* testButton_;
    QLabel* connectionNote_;
    QPointer<services::ModelListJob> listJob_;
    QPointer<services::ConnectionTestJob> testJob_;
};

}  // namespace velnarod::gui
