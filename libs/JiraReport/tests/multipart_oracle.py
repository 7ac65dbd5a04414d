#!/usr/bin/env python3
"""Usage: multipart_oracle.py CONTENT_TYPE BODY_FILE. Prints the parts that Python's email parser
finds as JSON: name, file name, content type, data (latin-1)."""
import email.parser
import email.policy
import json
import sys

content_type, body_file = sys.argv[1], sys.argv[2]
body = open(body_file, "rb").read()
message = email.parser.BytesParser(policy=email.policy.HTTP).parsebytes(
    b"Content-Type: " + content_type.encode() + b"\r\n\r\n" + body)
parts = []
for part in message.iter_parts():
    parts.append({"name": part.get_param("name", header="content-disposition"),
                  "filename": part.get_param("filename", header="content-disposition"),
                  "content_type": part.get("Content-Type"),
                  "data": (part.get_payload(decode=True) or b"").decode("latin-1")})
print(json.dumps({"multipart": message.is_multipart(), "defects": len(message.defects), "parts": parts}))
