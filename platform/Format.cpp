// A small interpreter for the placeholder syntax described in Format.h. It
// reads the format once from left to right and consumes the arguments in
// order; nothing here trusts the format to match the arguments.
#include "platform/Format.h"

#include "platform/Exceptions.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

struct TDirective {
    bool LeftJustify = false;
    int Width = -1;
    int Precision = -1;
    char Type = 0;
};

[[noreturn]] void RaiseBadFormat(const std::string& Fmt) {
    throw EConvertError("Format '" + Fmt + "' incorrect ou incompatible avec la liste d'arguments");
}

// Reads a decimal count at Pos; gives -1 when there is none. Counts are capped
// so that an absurd width cannot ask for gigabytes of padding.
int ReadCount(const std::string& Fmt, size_t& Pos) {
    if (Pos >= Fmt.size() || Fmt[Pos] < '0' || Fmt[Pos] > '9') return -1;
    int Value = 0;
    while (Pos < Fmt.size() && Fmt[Pos] >= '0' && Fmt[Pos] <= '9') {
        Value = Value * 10 + (Fmt[Pos] - '0');
        if (Value > 4096) Value = 4096;
        ++Pos;
    }
    return Value;
}

std::string Digits(uint64_t Value, unsigned Base) {
    static const char Symbols[] = "0123456789ABCDEF";
    std::string Result;
    do {
        Result += Symbols[Value % Base];
        Value /= Base;
    } while (Value != 0);
    return std::string(Result.rbegin(), Result.rend());
}

std::string FormatInteger(const TDirective& Directive, int64_t Value) {
    const bool Negative = Directive.Type == 'd' && Value < 0;
    uint64_t Magnitude = static_cast<uint64_t>(Value);
    if (Negative) Magnitude = 0 - Magnitude;
    // "%u" and "%x" show the 32-bit pattern of a negative 32-bit value.
    if (Directive.Type != 'd' && Value < 0 && Value >= INT32_MIN) Magnitude &= 0xFFFFFFFFu;
    std::string Result = Digits(Magnitude, Directive.Type == 'x' ? 16 : 10);
    if (Directive.Precision > 0 && static_cast<int>(Result.size()) < Directive.Precision)
        Result = std::string(static_cast<size_t>(Directive.Precision) - Result.size(), '0') + Result;
    if (Negative) Result = '-' + Result;
    return Result;
}

std::string FormatFloat(const TDirective& Directive, double Value) {
    if (!std::isfinite(Value)) return std::isnan(Value) ? "NAN" : Value > 0 ? "INF" : "-INF";
    const int Precision = Directive.Precision < 0 ? 2 : Directive.Precision > 18 ? 18 : Directive.Precision;
    std::vector<char> Buffer(static_cast<size_t>(std::snprintf(nullptr, 0, "%.*f", Precision, Value)) + 1);
    std::snprintf(Buffer.data(), Buffer.size(), "%.*f", Precision, Value);
    return Buffer.data();
}

std::string FormatOne(const std::string& Fmt, const TDirective& Directive, const TFormatArg& Arg) {
    switch (Directive.Type) {
    case 'd':
    case 'u':
    case 'x':
        if (Arg.Kind() != TFormatArg::TKind::Integer) RaiseBadFormat(Fmt);
        return FormatInteger(Directive, Arg.Integer());
    case 'f':
        if (Arg.Kind() == TFormatArg::TKind::Text) RaiseBadFormat(Fmt);
        return FormatFloat(Directive, Arg.Kind() == TFormatArg::TKind::Float
                                          ? Arg.Float()
                                          : static_cast<double>(Arg.Integer()));
    case 's':
        if (Arg.Kind() != TFormatArg::TKind::Text) RaiseBadFormat(Fmt);
        if (Directive.Precision >= 0 && Arg.Text().size() > static_cast<size_t>(Directive.Precision))
            return Arg.Text().substr(0, static_cast<size_t>(Directive.Precision));
        return Arg.Text();
    default:
        RaiseBadFormat(Fmt);
    }
}

} // namespace

std::string Format(const std::string& Fmt, std::initializer_list<TFormatArg> Args) {
    std::string Result;
    auto Next = Args.begin();
    size_t Pos = 0;
    while (Pos < Fmt.size()) {
        const size_t Percent = Fmt.find('%', Pos);
        Result.append(Fmt, Pos, Percent == std::string::npos ? std::string::npos : Percent - Pos);
        if (Percent == std::string::npos) break;
        Pos = Percent + 1;
        if (Pos < Fmt.size() && Fmt[Pos] == '%') {
            Result += '%';
            ++Pos;
            continue;
        }
        TDirective Directive;
        if (Pos < Fmt.size() && Fmt[Pos] == '-') {
            Directive.LeftJustify = true;
            ++Pos;
        }
        Directive.Width = ReadCount(Fmt, Pos);
        if (Pos < Fmt.size() && Fmt[Pos] == '.') {
            ++Pos;
            Directive.Precision = ReadCount(Fmt, Pos);
            if (Directive.Precision < 0) Directive.Precision = 0;
        }
        if (Pos >= Fmt.size()) RaiseBadFormat(Fmt);
        Directive.Type = static_cast<char>(Fmt[Pos] >= 'A' && Fmt[Pos] <= 'Z' ? Fmt[Pos] + 32 : Fmt[Pos]);
        ++Pos;
        if (Next == Args.end()) RaiseBadFormat(Fmt);
        std::string Text = FormatOne(Fmt, Directive, *Next++);
        if (Directive.Width > static_cast<int>(Text.size())) {
            const size_t Padding = static_cast<size_t>(Directive.Width) - Text.size();
            Text =
                Directive.LeftJustify ? Text + std::string(Padding, ' ') : std::string(Padding, ' ') + Text;
        }
        Result += Text;
    }
    return Result;
}
