"""A client run as another user (under setpriv) by server_checks.py's security table: it tries
to reach the server one way and, were it admitted, to write an environment into TARGET. Prints
one line: "admitted", "refused: REASON" or "cannot: WHY".

usage: other_user_client.py CLIENT_DIR ADDRESS WAY TARGET [TOKEN_FILE]
WAY: no-token (a hello without a token), wrong-token (VELMORA_TOKEN of 64 zeros),
token-file (the server's token file, which this user cannot read), unix (the socket)."""
import os
import sys

client_dir, address, way, target = sys.argv[1:5]
sys.path.insert(0, client_dir)
import velmora_client as vc  # noqa: E402

for variable in ("VELMORA_TOKEN", "VELMORA_TOKEN_FILE"):
    os.environ.pop(variable, None)
if way == "wrong-token":
    os.environ["VELMORA_TOKEN"] = "0" * 64
token_file = sys.argv[5] if way == "token-file" else None
try:
    with vc.Client(address, timeout=10, token_file=token_file) as risk:
        print("admitted", flush=True)
        name = os.path.join(target, "stolen")
        risk.call("NewEnvironment", inputXML='<L xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">'
                  '<S n="NAME">%s</S></L>' % name, check=False)
        risk.call("SaveEnvironmentAs", EnvironmentName=name, check=False)
except vc.Refused as refusal:
    print("refused: %s" % refusal.reply.reason)
except OSError as e:
    print("cannot: %s" % e)
