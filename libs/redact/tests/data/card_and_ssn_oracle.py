"""A second, independent reading of the card-number and social-security-number
rules, for the differential test: reads UTF-8 lines (one text each) from the
file named first and prints, for each, the matches of both patterns as
"start,end" pairs (character positions), the two lists separated by "|"."""

import sys


def is_digit(c):
    return "0" <= c <= "9"


def ssn(text, at):
    if at > 0 and is_digit(text[at - 1]):
        return 0
    s = text[at:at + 11]
    if len(s) < 11:
        return 0
    for i in (0, 1, 2, 4, 5, 7, 8, 9, 10):
        if not is_digit(s[i]):
            return 0
    if s[3] not in "- " or s[6] not in "- ":
        return 0
    if at + 11 < len(text) and is_digit(text[at + 11]):
        return 0
    if s[0:3] in ("000", "666") or s[0] == "9":
        return 0
    return 11


def luhn(digits):
    total = 0
    for place, d in enumerate(reversed(digits)):
        value = int(d)
        if place % 2 == 1:
            value *= 2
            if value > 9:
                value -= 9
        total += value
    return total % 10 == 0


def credit_card(text, at):
    if not is_digit(text[at]):
        return 0
    if at > 0 and is_digit(text[at - 1]):
        return 0
    digits = ""
    end = at
    i = at
    while i < min(len(text), at + 23):
        c = text[i]
        if is_digit(c):
            digits += c
            end = i + 1
        elif c in " -" and i + 1 < len(text) and is_digit(text[i + 1]):
            pass
        else:
            break
        i += 1
    if not 13 <= len(digits) <= 19:
        return 0
    if end < len(text) and is_digit(text[end]):
        return 0
    return end - at if luhn(digits) else 0


def find(finder, text):
    out = []
    at = 0
    while at < len(text):
        length = finder(text, at)
        if length > 0:
            out.append(f"{at},{at + length}")
            at += length
        else:
            at += 1
    return " ".join(out)


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        lines = f.read().split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    for line in lines:
        print(find(ssn, line) + "|" + find(credit_card, line))


main()
