/*
 * Shows the estimated strength of a password on a progress bar. ShowFor converts typed text to
 * code-page bytes and hands them to ShowForBytes, where the estimate sets the fill, level name,
 * tooltip, description and colour together. Text that cannot be converted and an empty password
 * both end in Clear, which is also how a new bar starts.
 */
#include "app/StrengthBar.h"

#include "app/TextBridge.h"
#include "core/SecureZero.h"
#include "core/Translate.h"
#include "passgen/PasswordStrength.h"

namespace quenzel::app {

namespace {

constexpr int kFullAtBits = 100;  // where Excellent begins

QString ChunkColour(passgen::StrengthLevel level) {
    switch (level) {
        case passgen::StrengthLevel::Poor:
            return QStringLiteral("#C62828");
        case passgen::StrengthLevel::Weak:
            return QStringLiteral("#EF6C00");
        case passgen::StrengthLevel::Good:
            return QStringLiteral("#9E9D24");
        case passgen::StrengthLevel::Excellent:
            return QStringLiteral("#2E7D32");
    }
    // Reached only by a value outside the enumeration.
    return {};
}

}  // namespace

StrengthBar::StrengthBar(QWidget* parent) : QProgressBar(parent) {
    setObjectName(QStringLiteral("StrengthBar"));
    setAccessibleName(QString::fromUtf8(core::Tr("Password strength")));
    setRange(0, kFullAtBits);
    setTextVisible(true);
    setAlignment(Qt::AlignCenter);
    setMaximumHeight(fontMetrics().height() + 2);
    Clear();
}

void StrengthBar::Clear() {
    // The chunk colour of the last password stays set, but at 0 nothing is filled; ShowForBytes
    // sets the colour anew.
    setValue(0);
    setFormat(QString());
    setToolTip(QString());
    setAccessibleDescription(QString::fromUtf8(core::Tr("No password")));
}

void StrengthBar::ShowFor(const QString& text) {
    auto bytes = ToCodePage(text);
    if (!bytes) {
        Clear();
        return;
    }
    ShowForBytes(*bytes);
    // These bytes are a second copy of the password, so they are zeroed once judged; the caller's
    // text is left alone.
    core::SecureZeroString(*bytes);
}

void StrengthBar::ShowForBytes(std::string_view password) {
    if (password.empty()) {
        Clear();
        return;
    }
    const passgen::Strength strength = passgen::EstimateStrength(password);
    const QString bits =
        QString::fromUtf8(
            // Translators: the password's strength in bits, as a tool tip.
            core::TrN("%1 bits", "%1 bits", static_cast<unsigned long>(strength.WholeBits())))
            .arg(strength.WholeBits());
    // Capped for the bar only: 130 bits fill it at 100, while the tooltip still says 130.
    setValue(std::min(strength.WholeBits(), kFullAtBits));
    setFormat(QString::fromUtf8(core::Tr(passgen::LevelName(strength.level))));
    setToolTip(bits);
    setAccessibleDescription(QString::fromStdString(passgen::DescribeStrength(strength)));
    setStyleSheet(QStringLiteral("QProgressBar::chunk { background-color: %1; }")
                      .arg(ChunkColour(strength.level)));
}

}  // namespace quenzel::app
