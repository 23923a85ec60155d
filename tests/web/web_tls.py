"""The files of the TLS and login tests: a certificate made by openssl for
127.0.0.1 and localhost, bcrypt hashes made by the system's crypt (as htpasswd
makes them), the --web-config file, and HTTPS requests by Python's ssl that
verify the server against that certificate."""

import base64
import crypt
import http.client
import os
import ssl
import subprocess
import warnings

USER, PASSWORD = "alice", "correct horse"


def make_certificate(folder, name="server", subject="tavrin-test"):
    """A self-signed certificate and its key (read by the owner alone) in folder."""
    cert, key = os.path.join(folder, name + ".crt"), os.path.join(folder, name + ".key")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=" + subject, "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost",
                    "-keyout", key, "-out", cert], check=True, capture_output=True, timeout=60)
    os.chmod(key, 0o600)
    return cert, key


def bcrypt_hash(password, prefix="$2y$", cost=10):
    """A bcrypt hash as `htpasswd -nBC COST` prints it (prefix $2y$), or $2a$ / $2b$."""
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        salt = crypt.mksalt(crypt.METHOD_BLOWFISH, rounds=2 ** cost)
        return crypt.crypt(password, prefix + salt[len(prefix):])


def write_config(folder, text, name="web.yml"):
    path = os.path.join(folder, name)
    with open(path, "w") as out:
        out.write(text)
    return path


def config_text(cert=None, key=None, users=None, extra=""):
    text = ""
    if cert:
        text += "tls_server_config:\n  cert_file: %s\n  key_file: %s\n" % (cert, key)
    if users:
        text += "basic_auth_users:\n" + "".join("  %s: %s\n" % user for user in users.items())
    return text + extra


def client_context(cert):
    """Python's ssl verifying the server against cert alone."""
    return ssl.create_default_context(cafile=cert)


def basic(user, password):
    return "Basic " + base64.b64encode(("%s:%s" % (user, password)).encode()).decode()


def https_get(address, target, cert, authorization=None, headers=(), timeout=10.0):
    """(status, headers as a lower-case dict, body) of one request on a new connection."""
    connection = http.client.HTTPSConnection(address[0], address[1], context=client_context(cert),
                                             timeout=timeout)
    try:
        sent = dict(headers)
        if authorization:
            sent["Authorization"] = authorization
        connection.request("GET", target, headers=sent)
        response = connection.getresponse()
        body = response.read() if target != "/events" or response.status != 200 else response.read1(65536)
        return response.status, {k.lower(): v for k, v in response.getheaders()}, body
    finally:
        connection.close()
