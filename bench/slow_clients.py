#!/usr/bin/env python3
"""Slow clients against a config server on this machine, and how long a normal request waits meanwhile.

    bench/slow_clients.py PORT [--clients N] [--every S] [--seconds T] [--path P]

Opens N connections to 127.0.0.1:PORT that send a request line and then one header line every S seconds, never
the blank line that ends the headers; meanwhile sends one normal GET of P on a connection of its own every 0.2 s
and prints how long each took to be answered. Only this machine is ever spoken to, at most 1000 slow clients for
at most 120 s; every connection is closed at the end.
"""
import argparse
import socket
import statistics
import sys
import time


def normal_request(port, path, timeout):
    """Seconds until the whole answer came, or None when it did not come within `timeout`."""
    start = time.monotonic()
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=timeout) as s:
            s.sendall(f"GET {path} HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n".encode())
            answer = b""
            while chunk := s.recv(65536):
                answer += chunk
                if time.monotonic() - start > timeout:
                    return None
            return time.monotonic() - start if answer.startswith(b"HTTP/1.1 200") else None
    except OSError:
        return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("port", type=int)
    parser.add_argument("--clients", type=int, default=500)
    parser.add_argument("--every", type=float, default=3.0)
    parser.add_argument("--seconds", type=float, default=20.0)
    parser.add_argument("--path", default="/files/GameConfig_1.0.xml")
    parser.add_argument("--timeout", type=float, default=25.0, help="longest wait for one normal answer")
    args = parser.parse_args()
    if not 1 <= args.clients <= 1000 or not 0 < args.seconds <= 120 or args.every <= 0:
        sys.exit("slow_clients: 1 to 1000 clients, at most 120 seconds")

    slow = []
    for i in range(args.clients):
        s = socket.create_connection(("127.0.0.1", args.port), timeout=5)
        s.setblocking(False)
        s.send(f"GET {args.path} HTTP/1.1\r\nHost: 127.0.0.1\r\n".encode())
        slow.append(s)
    print(f"{len(slow)} slow clients connected, a header line each every {args.every} s for {args.seconds} s")

    start = time.monotonic()
    next_line = start + args.every
    line = 0
    waits = []
    unanswered = 0
    while time.monotonic() - start < args.seconds:
        if time.monotonic() >= next_line:
            for s in slow:
                try:
                    s.send(f"X-Slow-{line}: x\r\n".encode())
                except OSError:
                    pass  # closed by the server
            line += 1
            next_line += args.every
        wait = normal_request(args.port, args.path, args.timeout)
        if wait is None:
            unanswered += 1
        else:
            waits.append(wait)
        time.sleep(0.2)
    still_open = 0
    for s in slow:
        try:
            s.recv(1)  # an answer or the server's close: no longer held
        except BlockingIOError:
            still_open += 1
        except OSError:
            pass
        s.close()

    print(f"slow clients the server still held at the end: {still_open}")
    if waits:
        waits_ms = sorted(w * 1000 for w in waits)
        print(f"normal requests answered: {len(waits)}, unanswered within {args.timeout} s: {unanswered}")
        print(f"wait ms: min {waits_ms[0]:.1f}, median {statistics.median(waits_ms):.1f}, "
              f"p90 {waits_ms[int(0.9 * (len(waits_ms) - 1))]:.1f}, max {waits_ms[-1]:.1f}")
    else:
        print(f"no normal request answered ({unanswered} tried)")


if __name__ == "__main__":
    main()
