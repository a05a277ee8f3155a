#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace DB {

// A WHERE text ("where ...", possibly followed by order, limit and offset) composed by a subclass's
// constructor from its arguments. Values are written into the text: numbers in decimal, texts as SQL string
// literals.
class SQLiteDBFilter {
public:
    const std::string& GetWhere() const { return where; }
    operator const std::string&() const { return where; }

protected:
    explicit SQLiteDBFilter(std::string where = {}) : where(std::move(where)) {}

    std::string where;
};

// The text between single quotes, every single quote inside it doubled.
std::string SqlTextLiteral(std::string_view text);
std::string SqlNumber(std::int64_t value);

} // namespace DB
