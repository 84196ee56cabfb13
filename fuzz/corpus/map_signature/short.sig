algorithm: rsa
