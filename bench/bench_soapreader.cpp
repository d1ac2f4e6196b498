// Reading SOAP answers built to be slow for a reader that compares each
// attribute with every earlier one, or looks each prefix up by walking every
// declaration in force: one element with many attributes, and a root with
// many namespace declarations over many elements that use the first one
// (the farthest from the innermost end of a declaration list). Time must
// grow with the answer's size: 10x the attributes or elements, about 10x
// the time. Each run reports the answer's bytes per second.
//
// RelWithDebInfo build on the shared development machine under a load
// average of about 34 (CPU time; wall time was 5-7x that):
//   attributes  10,000:   8.1 ms (135 KB)   100,000: 156 ms (1.5 MB)
//   declarations/elements 3,000/15,000: 11.0 ms; 3,000/150,000: 151 ms;
//   30,000/15,000: 29.5 ms; 30,000/150,000: 128 ms (4.7 MB)
// The reader that compared every attribute with the earlier ones and walked
// every declaration per prefix needed more than 10 s for 100,000 attributes
// and for 30,000 declarations over 150,000 elements.
#include <benchmark/benchmark.h>

#include <QByteArray>

#include "platform/net/SoapReader.h"

namespace {

QByteArray ManyAttributes(int count)
{
    QByteArray xml = "<Envelope xmlns=\"http://schemas.xmlsoap.org/soap/envelope/\"><Body><R";
    for (int i = 0; i < count; ++i)
        xml += " a" + QByteArray::number(i) + "=\"v" + QByteArray::number(i) + '"';
    xml += "/></Body></Envelope>";
    return xml;
}

QByteArray ManyDeclarations(int declarations, int elements)
{
    QByteArray xml = "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"";
    for (int i = 0; i < declarations; ++i)
        xml += " xmlns:p" + QByteArray::number(i) + "=\"urn:n" + QByteArray::number(i) + '"';
    xml += "><s:Body>";
    for (int i = 0; i < elements; ++i)
        xml += "<p0:e p0:a=\"1\">" + QByteArray::number(i) + "</p0:e>";
    xml += "</s:Body></s:Envelope>";
    return xml;
}

void Read(benchmark::State& state, const QByteArray& xml)
{
    for (auto _ : state) {
        TSoapDocument doc(xml, xml);
        benchmark::DoNotOptimize(doc.Root());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * xml.size());
    state.counters["answer_kb"] = double(xml.size()) / 1024;
}

void BM_SoapManyAttributes(benchmark::State& state)
{
    const QByteArray xml = ManyAttributes(int(state.range(0)));
    Read(state, xml);
    // The last attribute is found without a walk over the others.
    TSoapDocument doc(xml, xml);
    const TSoapNode* r = doc.Root()->FirstChild()->FirstChild();
    if (r->Attribute(QStringLiteral("a%1").arg(state.range(0) - 1)) != QStringLiteral("v%1").arg(state.range(0) - 1))
        state.SkipWithError("attribute look-up gave a wrong value");
}
BENCHMARK(BM_SoapManyAttributes)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SoapManyNamespaceDeclarations(benchmark::State& state)
{
    Read(state, ManyDeclarations(int(state.range(0)), int(state.range(1))));
}
BENCHMARK(BM_SoapManyNamespaceDeclarations)
    ->Args({3000, 15000})
    ->Args({3000, 150000})
    ->Args({30000, 15000})
    ->Args({30000, 150000})
    ->Unit(benchmark::kMillisecond);

}  // namespace
