/*
 * Builds the About page in one pass and hands it back as a plain widget. A row with the drawn logo
 * and the title comes first, then one label per line of text, then a stretch that pushes a sunken
 * rule to the bottom. The texts are kept as untranslated keys and looked up while the labels are
 * made. Nothing is kept between calls and no signals are connected, so the finished page just
 * shows what it was built with.
 */
#include "app/forms/AboutPage.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/Logo.h"
#include "core/Translate.h"

namespace quenzel::app {

// The widgets belong to the page and the page belongs to parent, so the caller frees nothing
// itself unless it passes a null parent.
QWidget* BuildAboutPage(QWidget* parent) {
    auto* page = new QWidget(parent);
    page->setObjectName(QStringLiteral("TabSheet2"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(12, 12, 12, 12);

    // Made without a parent; addLayout() below hands it to the page's layout, which then owns it.
    auto* top = new QHBoxLayout;
    auto* picture = new QLabel(page);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setPixmap(QPixmap::fromImage(DrawLogo(128)));
    picture->setFixedSize(128, 128);
    top->addWidget(picture, 0, Qt::AlignTop);
    auto* title = new QLabel(QStringLiteral("Quenzel"), page);
    title->setObjectName(QStringLiteral("TitleLabel"));
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPointSize(16);
    title->setFont(titleFont);
    top->addWidget(title, 1, Qt::AlignVCenter);
    layout->addLayout(top);

    // TrLater() leaves the source text in the array and core::Tr() in the loop below translates
    // it, so a line added here needs the mark as well. The order here is the order on the page.
    const char* lines[] = {
        // Translators: the About page's lines, each shown as its own paragraph.
        core::TrLater("Simple and strong enciphering program."),
        core::TrLater("Opensource stream cipher and PRNG is used"),
        core::TrLater("IT's name is ZORVEK. It's free"),
        core::TrLater("This encryptor - very useful, fast and simple to use application.  "),
        core::TrLater(
            "You can encrypt folder with just one click of mouse  and file has it's original name"),
        core::TrLater(
            "Just enter password (5-256 chars) select folder and click cipher or decipher..."),
        core::TrLater("File name is used in for salt in IV generation, so don't rename file before "
                      "deciphering"),
        core::TrLater("This tool uses opensource ZORVEK stream cipher as core algorithm "),
        core::TrLater("Also Mordax block cipher is used to implement some hashing"),
        core::TrLater("But only little, in IV generation routine for security reasons"),
    };
    // Each text is fixed when its label is made; another language would need the page built again.
    for (const char* line : lines) {
        auto* label = new QLabel(QString::fromUtf8(core::Tr(line)), page);
        label->setWordWrap(true);
        // The font is copied, changed and set back, so the label keeps the family and size it
        // already had.
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        layout->addWidget(label);
    }
    layout->addStretch();
    auto* bevel = new QFrame(page);
    bevel->setObjectName(QStringLiteral("Bevel1"));
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    layout->addWidget(bevel);
    layout->addSpacing(24);
    return page;
}

}  // namespace quenzel::app
