#pragma once

#include <string>

#include "safe/HeldRecord.h"

namespace quenzel::safe {

// The edit controls of the "Password Safe" page, seen without Qt: thirteen texts
// as Windows-1251 bytes and the "Created:" picker as days since 30 Dec 1899.
// The page converts to and from its widgets; a text that code page 1251 cannot
// hold is refused there, before it reaches a record.
class RecordFields {
  public:
    virtual ~RecordFields() = default;

    virtual std::string Text(SafeField field) const = 0;
    virtual void SetText(SafeField field, const std::string& text) = 0;
    virtual double Created() const = 0;
    virtual void SetCreated(double created) = 0;
};

// Every field into its control.
void ShowFields(const HeldRecord& record, RecordFields& page);
// Every control into its field, in field order; InUse stays as it is.
void StoreFields(SafeRecord& record, const RecordFields& page);

}  // namespace quenzel::safe
