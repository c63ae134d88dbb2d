#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "safe/RecordStore.h"

namespace quenzel::cli {

// Keys stay in the order they are set, so a record reads as the export's columns.
using Json = nlohmann::ordered_json;

// A record's fields named as the CSV export's columns, in their order, UTF-8 with
// plain line breaks, Created in ISO 8601; the password and the secret question's
// answer only withPassword.
Json RecordJson(const safe::HeldRecord& record, bool withPassword);

// The records of the slots, in that order, without their passwords.
Json RecordsJson(const safe::RecordStore& records, const std::vector<std::size_t>& slots);

// One export column of the record (a field's name as --field takes it, or
// Created), named as the export names it.
Json RecordColumnJson(const safe::HeldRecord& record, const std::string& fieldName);

// Writes the document to standard output, then zeroes every text it holds:
// records' texts are secrets.
void WriteJson(Json& document);

}  // namespace quenzel::cli
