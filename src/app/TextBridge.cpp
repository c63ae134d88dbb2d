#include "app/TextBridge.h"

#include <QFile>

#include "core/TextCodec.h"

namespace quenzel::app {

QString FromFileBytes(const std::string& bytes) {
    return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::string ToFileBytes(const QString& text) {
    return QFile::encodeName(text).toStdString();
}

std::optional<std::string> ToCodePage(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return core::Utf8ToCp1251(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

QString FromCodePage(const std::string& bytes) {
    return QString::fromStdString(core::Cp1251ToUtf8(bytes));
}

}  // namespace quenzel::app
