// libFuzzer target: TZsAnalExpr::Analisis over any text. Every input must end
// with a result or one of the evaluator's error codes; the only exceptions
// allowed out are the platform's conversion errors it documents.
//
// A first byte below 8 is taken as options and dropped: bit 0 ValTipoDato,
// bit 1 TipVariable "S", bit 2 ',' as the decimal separator.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVariant>

#include "data/UAnalExpr.h"
#include "platform/core/SysUtils.h"
#include "platform/core/Variants.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// Every kind of value a screen hands over, chosen by the name.
void Variables(const QString& name, QVariant& value, bool& found)
{
    found = true;
    if (name == QLatin1String("X")) {
        value = 1;
        return;
    }
    if (name == QLatin1String("Y")) {
        value = 2;
        return;
    }
    switch (qHash(name) % 10) {
        case 0:
            found = false;
            break;
        case 1:
            value = 1.5;
            break;
        case 2:
            value = -2.5;
            break;
        case 3:
            value = QStringLiteral("ANA");
            break;
        case 4:
            value = QString();
            break;
        case 5:
            value = Null();
            break;
        case 6:
            value = VarFromDateTime(46000.5);
            break;
        case 7:
            value = QStringLiteral(" x");
            break;
        case 8:
            value = QStringLiteral("12");
            break;
        default:
            value = QStringLiteral("1a");  // looks numeric, does not convert
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static TZsAnalExpr expr;
    uint8_t options = 0;
    if (size > 0 && data[0] < 8) {
        options = data[0];
        ++data;
        --size;
    }
    ResetFormatSettings();
    if (options & 4)
        FormatSettings.DecimalSeparator = u',';
    expr.SetValTipoDato(options & 1);
    expr.SetTipVariable((options & 2) ? QStringLiteral("S") : QStringLiteral("N"));
    expr.SetSetupVariables(Variables);
    expr.SetExpresion(QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size)));
    try {
        expr.Analisis();
    } catch (const EConvertError&) {
        return 0;
    } catch (const EVariantError&) {
        return 0;
    }
    Check(expr.ExprError <= 10);
    Check(expr.TopePila <= TZsAnalExpr::StackSize);
    Check(expr.ExprError != 0 || expr.TamaPila == 1);
    return 0;
}
