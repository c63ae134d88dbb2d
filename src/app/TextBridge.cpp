#include "app/TextBridge.h"

#include <QFile>

#include "core/SecureZero.h"
#include "core/TextCodec.h"

namespace quenzel::app {

QString FromFileBytes(const std::string& bytes) {
    return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::string ToFileBytes(const QString& text) {
    return QFile::encodeName(text).toStdString();
}

// Character by character, with no UTF-8 copy on the way: the text is often a
// password or a note. Every character of the code page is a single UTF-16 unit.
std::optional<std::string> ToCodePage(const QString& text) {
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    for (const QChar ch : text) {
        const auto byte = ch.isSurrogate() ? std::nullopt : core::UnicodeToCp1251(ch.unicode());
        if (!byte) {
            core::SecureZero(out.data(), out.size());
            return std::nullopt;
        }
        out += static_cast<char>(*byte);
    }
    return out;
}

QString FromCodePage(const std::string& bytes) {
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char byte : bytes) {
        *out++ = QChar(static_cast<char16_t>(core::Cp1251ToUnicode(static_cast<uint8_t>(byte))));
    }
    return text;
}

void SecureZeroQString(QString& text) {
    if (text.isDetached()) {
        core::SecureZero(text.data(), static_cast<size_t>(text.size()) * sizeof(QChar));
    }
    text = QString();
}

}  // namespace quenzel::app
