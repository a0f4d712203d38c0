#!/usr/bin/env python3
"""Runs the recipe's Python step (read_results.py) and keeps what it prints in
out/read_results.txt, which the test compares with expected/read_results.txt."""
import subprocess
import sys

done = subprocess.run([sys.executable, "read_results.py"], stdout=subprocess.PIPE, universal_newlines=True)
open("out/read_results.txt", "w").write(done.stdout)
sys.stdout.write(done.stdout)
sys.exit(done.returncode)
