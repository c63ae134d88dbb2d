#pragma once

#include <QProgressBar>
#include <QString>
#include <string_view>

namespace quenzel::app {

// How strong the password in an entry is: a bar filled by its bits (full from
// the Excellent level on) with the level as its text, the bits in its tooltip
// and accessible description. Empty while there is no password to judge.
class StrengthBar : public QProgressBar {
    Q_OBJECT

  public:
    explicit StrengthBar(QWidget* parent = nullptr);

    // The password as typed; one the code page cannot hold is not judged.
    void ShowFor(const QString& text);
    // The password as its bytes (a key file's, exactly).
    void ShowForBytes(std::string_view password);
    void Clear();
};

}  // namespace quenzel::app
