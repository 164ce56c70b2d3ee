// A small interpreter for the placeholder syntax described in Format.h. It
// reads the format once from left to right and consumes the arguments in
// order; nothing here trusts the format to match the arguments.
#include "platform/Format.h"

#include "platform/Exceptions.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace {

struct TSpec {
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

std::string FormatInteger(const TSpec& Spec, int64_t Value) {
    const bool Negative = Spec.Type == 'd' && Value < 0;
    uint64_t Magnitude = static_cast<uint64_t>(Value);
    if (Negative) Magnitude = 0 - Magnitude;
    // "%u" and "%x" show the 32-bit pattern of a negative 32-bit value.
    if (Spec.Type != 'd' && Value < 0 && Value >= INT32_MIN) Magnitude &= 0xFFFFFFFFu;
    std::string Result = Digits(Magnitude, Spec.Type == 'x' ? 16 : 10);
    if (Spec.Precision > 0 && static_cast<int>(Result.size()) < Spec.Precision)
        Result = std::string(static_cast<size_t>(Spec.Precision) - Result.size(), '0') + Result;
    if (Negative) Result = '-' + Result;
    return Result;
}

std::string FormatFloat(const TSpec& Spec, double Value) {
    if (!std::isfinite(Value)) return std::isnan(Value) ? "NAN" : Value > 0 ? "INF" : "-INF";
    const int Precision = Spec.Precision < 0 ? 2 : Spec.Precision > 18 ? 18 : Spec.Precision;
    std::vector<char> Buffer(static_cast<size_t>(std::snprintf(nullptr, 0, "%.*f", Precision, Value)) + 1);
    std::snprintf(Buffer.data(), Buffer.size(), "%.*f", Precision, Value);
    return Buffer.data();
}

std::string FormatOne(const std::string& Fmt, const TSpec& Spec, const TFormatArg& Arg) {
    switch (Spec.Type) {
    case 'd':
    case 'u':
    case 'x':
        if (Arg.Kind() != TFormatArg::TKind::Integer) RaiseBadFormat(Fmt);
        return FormatInteger(Spec, Arg.Integer());
    case 'f':
        if (Arg.Kind() == TFormatArg::TKind::Text) RaiseBadFormat(Fmt);
        return FormatFloat(Spec, Arg.Kind() == TFormatArg::TKind::Float ? Arg.Float()
                                                                        : static_cast<double>(Arg.Integer()));
    case 's':
        if (Arg.Kind() != TFormatArg::TKind::Text) RaiseBadFormat(Fmt);
        if (Spec.Precision >= 0 && Arg.Text().size() > static_cast<size_t>(Spec.Precision))
            return Arg.Text().substr(0, static_cast<size_t>(Spec.Precision));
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
        TSpec Spec;
        if (Pos < Fmt.size() && Fmt[Pos] == '-') {
            Spec.LeftJustify = true;
            ++Pos;
        }
        Spec.Width = ReadCount(Fmt, Pos);
        if (Pos < Fmt.size() && Fmt[Pos] == '.') {
            ++Pos;
            Spec.Precision = ReadCount(Fmt, Pos);
            if (Spec.Precision < 0) Spec.Precision = 0;
        }
        if (Pos >= Fmt.size()) RaiseBadFormat(Fmt);
        Spec.Type = static_cast<char>(Fmt[Pos] >= 'A' && Fmt[Pos] <= 'Z' ? Fmt[Pos] + 32 : Fmt[Pos]);
        ++Pos;
        if (Next == Args.end()) RaiseBadFormat(Fmt);
        std::string Text = FormatOne(Fmt, Spec, *Next++);
        if (Spec.Width > static_cast<int>(Text.size())) {
            const size_t Padding = static_cast<size_t>(Spec.Width) - Text.size();
            Text = Spec.LeftJustify ? Text + std::string(Padding, ' ') : std::string(Padding, ' ') + Text;
        }
        Result += Text;
    }
    return Result;
}
