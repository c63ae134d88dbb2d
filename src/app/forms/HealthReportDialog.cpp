/*
 * Shows a finished health report as a table with its summary below, and turns a move to another
 * row into a request for that row's record. The constructor does all the work: it copies what it
 * needs from the report and the record store into the table's items and keeps no reference to
 * either. A record is named by its title's bytes and its place among records with the same title,
 * stored on the row's first item. RecordPicked() later sends these two values.
 */
#include "app/forms/HealthReportDialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QVBoxLayout>

#include "app/TextBridge.h"
#include "core/Translate.h"

namespace quenzel::app {

namespace {

// Data kept on the item in column 0 of each row: the title's bytes, and its number among records
// with that title.
constexpr int kTitleRole = Qt::UserRole;
constexpr int kTwinRole = Qt::UserRole + 1;

// How many records in use before slot have the same title.
int TwinsBefore(const safe::RecordStore& records, std::size_t slot, const std::string& title) {
    // With the same title in slots 1 and 4, slot 1 gives 0 and slot 4 gives 1, which tells the two
    // apart.
    int twins = 0;
    for (std::size_t i = 0; i < slot; ++i) {
        twins += safe::HasTitle(records[i], title) ? 1 : 0;
    }
    return twins;
}

}  // namespace

// report and records are read only during construction, so the rows are a snapshot and don't
// follow later changes to the safe. Each finding's slot must be a valid index into records.
HealthReportDialog::HealthReportDialog(const safe::HealthReport& report,
                                       const safe::RecordStore& records, int olderThanDays,
                                       QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("HealthReportDialog"));
    setWindowTitle(QString::fromUtf8(core::Tr("Health report")));
    auto* layout = new QVBoxLayout(this);

    // The row count is fixed here, one for each finding, so a record with two problems takes two
    // rows.
    Findings = new QTableWidget(static_cast<int>(report.findings.size()), 2, this);
    Findings->setObjectName(QStringLiteral("Findings"));
    // Translators: the table of the problems the health report found.
    Findings->setAccessibleName(QString::fromUtf8(core::Tr("Findings")));
    Findings->setHorizontalHeaderLabels({
        // Translators: the column headers of the health report's table.
        QString::fromUtf8(core::Tr("Problem")),
        QString::fromUtf8(core::Tr("Record")),
    });
    Findings->verticalHeader()->hide();
    Findings->horizontalHeader()->setStretchLastSection(true);
    Findings->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Findings->setSelectionBehavior(QAbstractItemView::SelectRows);
    Findings->setSelectionMode(QAbstractItemView::SingleSelection);
    int row = 0;
    for (const auto& finding : report.findings) {
        const std::string title = safe::ReadField(records[finding.slot], safe::SafeField::Title);
        auto* problem =
            new QTableWidgetItem(QString::fromStdString(safe::DescribeProblem(finding)));
        auto* record = new QTableWidgetItem(FromCodePage(title));
        // The raw bytes are kept beside the converted text in the second column, so that the
        // receiver can compare the title exactly as the record stores it. QByteArray makes its own
        // copy, which outlives title.
        problem->setData(kTitleRole,
                         QByteArray(title.data(), static_cast<qsizetype>(title.size())));
        problem->setData(kTwinRole, TwinsBefore(records, finding.slot, title));
        Findings->setItem(row, 0, problem);
        Findings->setItem(row, 1, record);
        ++row;
    }
    Findings->resizeColumnToContents(0);
    layout->addWidget(Findings, 1);

    // olderThanDays is used only for the wording of the summary; the findings come ready-made in
    // the report.
    Summary = new QLabel(QString::fromStdString(safe::DescribeReport(report, olderThanDays)), this);
    Summary->setObjectName(QStringLiteral("Summary"));
    Summary->setWordWrap(true);
    layout->addWidget(Summary);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The Close button has the reject role, so it arrives as rejected() and not as accepted().
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(560, 320);

    // Only the first of the signal's arguments, the new row, is taken. The data is read from
    // column 0 whichever cell was chosen, and a row of -1, when no cell is current, finds no item
    // and emits nothing. Clicking the cell that is already current sends no new request.
    connect(Findings, &QTableWidget::currentCellChanged, this, [this](int current) {
        if (const QTableWidgetItem* item = Findings->item(current, 0)) {
            emit RecordPicked(item->data(kTitleRole).toByteArray(), item->data(kTwinRole).toInt());
        }
    });
}

}  // namespace quenzel::app
