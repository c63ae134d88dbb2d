#pragma once

#include <QByteArray>
#include <QDialog>
#include <QLabel>
#include <QTableWidget>

#include "safe/RecordStore.h"
#include "safe/SafeHealth.h"

namespace quenzel::app {

// The safe's health report: one row per finding (the problem, the record's
// title), the summary under them. Choosing a row asks for its record to be
// shown. Not modal, so that the user can go from row to record and back; it
// holds titles only, never a password.
class HealthReportDialog : public QDialog {
    Q_OBJECT

  public:
    HealthReportDialog(const safe::HealthReport& report, const safe::RecordStore& records,
                       int olderThanDays, QWidget* parent = nullptr);

    QTableWidget* Findings = nullptr;
    QLabel* Summary = nullptr;

  signals:
    // The row's record: its title's bytes, and which of the records with that
    // title it is (0 for the first in slot order, as the list shows twins).
    void RecordPicked(const QByteArray& title, int twin);
};

}  // namespace quenzel::app
