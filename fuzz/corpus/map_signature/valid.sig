algorithm: ed25519
key-id: 50c5ff69f8b8d748
length: 91
sha256: b64f035063659af7831fff2ab6fd07aced5d66adaca235ba4d56ae13ac918926
version: 1_0_0
expires: 2027-01-01T00:00:00Z
signature: 79L+K2kR/wqEQjwLpFVeSR5onSdke2egFqsv2BFzOl7N80BabOfzy8kOqGSheDse2e+8DQZ8uuooZnkmxnx7DA==
