// libFuzzer target: TMathParser::Parse over any formula. Every input must end
// with a value, a numeric error or one syntax error code, with Position inside
// the formula and at most one error event.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include <QHash>
#include <QString>

#include "controls/Parser.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

int g_events = 0;
int g_lastCode = 0;

// Known names get values from the ordinary to the extreme.
void Variables(TComponent*, const QString& name, long double& value, bool& found)
{
    static const long double values[] = {0.0L,
                                         1.0L,
                                         -1.0L,
                                         2.5L,
                                         1e4000L,
                                         -1e4000L,
                                         std::numeric_limits<long double>::infinity(),
                                         std::numeric_limits<long double>::quiet_NaN(),
                                         std::numeric_limits<long double>::denorm_min()};
    const size_t h = qHash(name);
    found = h % 4 != 0;
    value = values[h % (sizeof values / sizeof values[0])];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TMathParser parser;
    parser.SetOnGetVar(Variables);
    parser.SetOnParseError([](TComponent*, int code) {
        ++g_events;
        g_lastCode = code;
    });
    g_events = 0;
    const QString formula = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    parser.SetParseString(formula);
    parser.Parse();
    Check(g_events <= 1);
    Check(g_events == 0 || (g_lastCode >= 1 && g_lastCode <= 6));
    Check(g_events == 0 || parser.ParseError);
    Check(!parser.ParseError || parser.ParseValue == 0);
    Check(parser.Position >= 1 && parser.Position <= formula.size() + 1);
    return 0;
}
