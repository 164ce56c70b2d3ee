// Text formatting with the platform's placeholder rules, as the message tables
// use them: "%d", "%u", "%x" (upper-case hex), "%s", "%f", "%%", each with an
// optional "-" (left-justify), a width and a ".precision". For integers the
// precision is the minimum number of digits ("%.2d" gives "05"); for "%f" it
// is the number of decimals (2 by default); for "%s" it is the maximum length.
// Arguments are typed values; a placeholder whose argument is missing or of
// another kind raises EConvertError instead of reading garbage.
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>

class TFormatArg {
public:
    enum class TKind { Integer, Float, Text };

    template <std::integral T>
    TFormatArg(T Value) : FKind(TKind::Integer), FInteger(static_cast<int64_t>(Value)) {}
    TFormatArg(double Value) : FKind(TKind::Float), FFloat(Value) {}
    TFormatArg(std::string Value) : FKind(TKind::Text), FText(std::move(Value)) {}
    TFormatArg(const char* Value) : FKind(TKind::Text), FText(Value ? Value : "") {}

    TKind Kind() const { return FKind; }
    int64_t Integer() const { return FInteger; }
    double Float() const { return FFloat; }
    const std::string& Text() const { return FText; }

private:
    TKind FKind;
    int64_t FInteger = 0;
    double FFloat = 0;
    std::string FText;
};

// Format("Insert disk number %d of the spanned disk set", {3}).
std::string Format(const std::string& Fmt, std::initializer_list<TFormatArg> Args);
