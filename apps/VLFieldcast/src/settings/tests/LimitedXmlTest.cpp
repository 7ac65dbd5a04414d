/*
 * Checks SetLimitedXmlContent against a 64-byte and 4-level limit. An accepted document gets a
 * root element. A refused one reports the expected message and line and has no root element.
 */
#include <limited_xml/LimitedXml.h>

#include <QtXml/QDomDocument>

#include <gtest/gtest.h>

namespace {

struct SCase {
    const char* what;
    QByteArray bytes;
    const char* refusal; // empty when the document is built
    // The refusal line expected; 0 where no line is reported, as for a size refusal or an accepted
    // document.
    qint64 line;
};

// For example, Deep(2) gives "<a><a></a></a>", which nests two levels.
QByteArray Deep(int depth) { return QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth); }

} // namespace

TEST(LimitedXml, RefusesWhatIsBeyondTheLimitsOrNotWellFormed)
{
    // The depth cases show that depth is counted along one branch, not by total elements, and is
    // refused while reading, even before a missing end. The byte cases put exactly 3 + 56 + 4 + 1
    // = 64 bytes at the limit.
    const SXmlLimits limits{64, 4};
    const SCase cases[] = {
        {"four levels", Deep(4), "", 0},
        {"five levels", Deep(5), "elements nested deeper than 4", 1},
        {"deep before the end is missing", QByteArray("<a>").repeated(10), "elements nested deeper than 4", 1},
        {"siblings do not add up", "<a><b><c/><c/><c><d/></c></b></a>", "", 0},
        {"64 bytes", "<a>" + QByteArray(56, 'x') + "</a>\n", "", 0},
        {"65 bytes", "<a>" + QByteArray(57, 'x') + "</a>\n", "document larger than 64 bytes", 0},
        {"not closed", "<a>\n<b></a>", "Opening and ending tag mismatch.", 2},
        {"undeclared prefix, as the DOM reader takes it", "<p:a/>", "", 0},
        {"nothing", "", "Premature end of document.", 1},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        QDomDocument document;
        SXmlRefusal refusal;
        const bool built = SetLimitedXmlContent(document, c.bytes, limits, refusal);
        EXPECT_EQ(built, *c.refusal == '\0');
        EXPECT_EQ(refusal.message, QLatin1String(c.refusal));
        EXPECT_EQ(refusal.line, c.line);
        EXPECT_EQ(document.documentElement().isNull(), !built);
    }
}
