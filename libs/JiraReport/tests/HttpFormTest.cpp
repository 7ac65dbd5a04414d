/*
 * Checks the request builder and the multipart form writer: default headers and the referer, the
 * exact bytes of multipart bodies with the fixed boundary, and what Python's email parser reads
 * from them through the multipart_oracle.py script. The last test runs QHttpHandler against two
 * fake issue servers to see which redirections it follows. The multipart tests share one pattern:
 * build a POST request, append HttpPart values to an HttpMultiPart, call WriteToRequest, then
 * inspect m_Body and the Content-Length and Content-Type headers it set.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QTemporaryDir>

#include "JiraReport/HttpHandler.h"
#include "JiraTestSupport.h"

namespace {

// Only the method and URL matter here; WriteToRequest fills the body and headers.
HttpRequest PostTo(const char* url)
{
    return HttpRequest(QNetworkAccessManager::PostOperation, QNetworkRequest(QUrl(url)));
}

// Python's email parser's view of the request's multipart body.
QJsonObject ParsedByPython(const HttpRequest& request)
{
    // The temporary directory lives until the function returns, so the body file still exists
    // while Python reads it. Content-Type is passed so the oracle learns the boundary. If Python
    // fails, the output is empty and fromJson gives an empty object, so the callers' checks on
    // "multipart" and "parts" fail instead of crashing.
    QTemporaryDir dir;
    QFile body(dir.path() + "/body");
    EXPECT_TRUE(body.open(QIODevice::WriteOnly));
    body.write(request.m_Body);
    body.close();
    const QByteArray json =
        jira_test::RunPython({JIRA_TEST_DIR "/multipart_oracle.py",
                              QString::fromLatin1(request.m_Request.rawHeader("Content-Type")), body.fileName()});
    return QJsonDocument::fromJson(json).object();
}

// The referer keeps only the path: from a URL with a port, a query and a fragment, RefererToSelf
// yields "/login.jsp".
TEST(HttpRequest, CarriesTheDefaultHeadersAndAReferer)
{
    HttpRequest request(QNetworkAccessManager::GetOperation,
                        QNetworkRequest(QUrl("http://example.invalid:8080/login.jsp?os_destination=x#y")));
    EXPECT_EQ(request.m_Request.rawHeader("Accept"), "*/*");
    EXPECT_EQ(request.m_Request.rawHeader("User-Agent"), "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; en)");
    EXPECT_TRUE(request.m_Body.isEmpty());
    request.RefererToSelf();
    EXPECT_EQ(request.m_Request.rawHeader("Referer"), "/login.jsp");
}

// The boundary in the header is 32 characters. Each delimiter line adds two leading dashes, and
// the closing line adds two trailing dashes and CRLF: 2 + 32 + 2 + 2 = 38, the Content-Length
// expected.
TEST(HttpMultiPart, WithoutPartsWritesTheClosingLineAlone)
{
    HttpRequest request = PostTo("http://127.0.0.1/x");
    HttpMultiPart().WriteToRequest(request);
    EXPECT_EQ(request.m_Body, "----MULTI-PARTS-FORM-DATA-BOUNDARY--\r\n");
    EXPECT_EQ(request.m_Request.rawHeader("Content-Length"), "38");
    EXPECT_EQ(request.m_Request.rawHeader("Content-Type"),
              "multipart/form-data; boundary=--MULTI-PARTS-FORM-DATA-BOUNDARY");
}

// An empty field still gets its header line, the blank separator line and a CRLF after its empty
// data. The file part adds filename and an octet-stream Content-Type. The NUL byte in the data
// must survive, so the expected body is built with explicit lengths rather than as C strings.
TEST(HttpMultiPart, WritesFieldsAndFilesByteForByte)
{
    HttpRequest request = PostTo("http://127.0.0.1/x");
    HttpMultiPart parts;
    parts.append(HttpPart("empty", ""));
    parts.append(HttpPart("tempFilename", "crash.zip", QByteArray("a\0b", 3)));
    parts.WriteToRequest(request);
    const QByteArray expected = QByteArray("----MULTI-PARTS-FORM-DATA-BOUNDARY\r\n"
                                           "Content-Disposition: form-data; name=\"empty\"\r\n"
                                           "\r\n"
                                           "\r\n"
                                           "----MULTI-PARTS-FORM-DATA-BOUNDARY\r\n"
                                           "Content-Disposition: form-data; name=\"tempFilename\"; "
                                           "filename=\"crash.zip\"\r\n"
                                           "Content-Type: application/octet-stream\r\n"
                                           "\r\n") +
                                QByteArray("a\0b", 3) + QByteArray("\r\n----MULTI-PARTS-FORM-DATA-BOUNDARY--\r\n");
    EXPECT_EQ(request.m_Body, expected);
    EXPECT_EQ(request.m_Request.rawHeader("Content-Length").toInt(), request.m_Body.size());
}

// The binary part holds every byte value 0–255, including CR, LF and dash. The comparison through
// toLatin1 expects the oracle to report each byte as one character. "defects" 0 means the parser
// found nothing malformed.
TEST(HttpMultiPart, PythonReadsThePartsInOrder)
{
    HttpRequest request = PostTo("http://127.0.0.1/x");
    HttpMultiPart parts;
    parts.append(HttpPart("projectId", "10653"));
    parts.append(HttpPart("atl_token", ""));
    QByteArray binary;
    for (int i = 0; i < 256; ++i)
        binary.append(static_cast<char>(i));
    parts.append(HttpPart("tempFilename", "crashreport.zip", binary));
    parts.WriteToRequest(request);

    const QJsonObject parsed = ParsedByPython(request);
    ASSERT_TRUE(parsed["multipart"].toBool());
    EXPECT_EQ(parsed["defects"].toInt(), 0);
    const QJsonArray found = parsed["parts"].toArray();
    ASSERT_EQ(found.size(), 3);
    EXPECT_EQ(found[0]["name"].toString(), "projectId");
    EXPECT_EQ(found[0]["data"].toString(), "10653");
    EXPECT_EQ(found[1]["name"].toString(), "atl_token");
    EXPECT_EQ(found[1]["data"].toString(), "");
    EXPECT_EQ(found[2]["filename"].toString(), "crashreport.zip");
    EXPECT_EQ(found[2]["content_type"].toString(), "application/octet-stream");
    EXPECT_EQ(found[2]["data"].toString().toLatin1(), binary);
}

// The data contains the default closing line. So the writer must choose another boundary, or
// Python would end the body early. The test checks only that the header's boundary differs and
// that the one part reads back intact, not what the new boundary is.
TEST(HttpMultiPart, DrawsANewBoundaryWhenTheDataHoldsIt)
{
    HttpRequest request = PostTo("http://127.0.0.1/x");
    HttpMultiPart parts;
    const QByteArray hostile("x\r\n----MULTI-PARTS-FORM-DATA-BOUNDARY--\r\ny");
    parts.append(HttpPart("tempFilename", "evil.bin", hostile));
    parts.WriteToRequest(request);
    const QByteArray contentType = request.m_Request.rawHeader("Content-Type");
    EXPECT_NE(contentType, "multipart/form-data; boundary=--MULTI-PARTS-FORM-DATA-BOUNDARY");
    const QJsonArray found = ParsedByPython(request)["parts"].toArray();
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0]["data"].toString().toLatin1(), hostile);
}

// firstRequests and secondRequests are the request counts each fake server recorded.
struct SRedirectCase {
    const char* path; // on the first server; "%1" is the second server's port
    int code;         // the network error, 0 for none
    int firstRequests;
    int secondRequests;
};

// Redirections are followed on the request's own server (scheme, host and port), at most 10 in a row.
TEST(QHttpHandler, FollowsRedirectionsOnlyOnItsServerAndAtMostTen)
{
    // Qt networking needs a QCoreApplication, and this plain TEST has no fixture to make one.
    jira_test::CJiraTest::EnsureApplication();
    const SRedirectCase cases[] = {
        {"/hops?n=0", 0, 1, 0},
        {"/hops?n=10", 0, 11, 0},
        {"/hops?n=11", QNetworkReply::TooManyRedirectsError, 11, 0},
        {"/hops?n=1&port=%1", QNetworkReply::InsecureRedirectError, 1, 0},
        {"/hops?n=3&port=%1", QNetworkReply::InsecureRedirectError, 3, 0},
    };
    for (const SRedirectCase& c : cases) {
        jira_test::CFakeJira first("ok"), second("ok");
        QHttpHandler handler(false);
        HttpRequest request =
            handler.CreateRequestGet(QUrl(first.Url() + QString(c.path).replace("%1", QString::number(second.Port()))));
        QString text;
        // Starting at -2, which no case expects, shows that ProcessRequest really wrote the code.
        // Starting at 0 would hide a success that was never reported.
        int code = -2;
        handler.ProcessRequest(request, text, code);
        EXPECT_EQ(code, c.code) << c.path;
        if (c.code == 0) {
            EXPECT_EQ(text.toStdString(), "<html>arrived</html>") << c.path;
        }
        // n=10 gives 11 requests (the first plus ten hops) and succeeds. n=11 stops after 11 with
        // TooManyRedirectsError. A hop to the second server's port is refused: its count stays 0
        // and the first server has only the hops made before it.
        EXPECT_EQ(first.Requests().size(), c.firstRequests) << c.path;
        EXPECT_EQ(second.Requests().size(), c.secondRequests) << c.path;
    }
}

} // namespace
