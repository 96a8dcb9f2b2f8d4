"""Chromium and Firefox, each in a fresh profile in a scratch folder, with
what a test asks of a page: run a script in it, open an address, type,
press, click, go back, take a screenshot, read what the browser's console
logged. tests/explore_in_browser.py and tests/page_policy_in_browser.py
drive the browsers with these; close() ends the browser and everything it
started (tests/page_in_browser.py's Browser).
"""

import base64
import json
import os

from page_in_browser import (
    FIREFOX_ERRORS, Browser, Failure, chromium_command, devtools_page, firefox_profile,
    marionette_session)


class Chromium:
    def __init__(self, program, scratch, log, width, height):
        # Without Debian's python3-websocket, before the browser starts.
        import websocket  # noqa: F401

        profile = os.path.join(scratch, "profile")
        self.browser = Browser(chromium_command(program, profile, width, height), scratch, log)
        self.page = None
        self.counter = 0
        # What the console logged since the browser started, and where the
        # page last opened began.
        self.errors = []
        self.opened = 0
        try:
            self.page = devtools_page(self.browser, profile)
            for method in ("Page.enable", "Runtime.enable", "Log.enable"):
                self.call(method)
            self.call("Emulation.setDeviceMetricsOverride", width=width, height=height,
                      deviceScaleFactor=1, mobile=width < 600)
        except BaseException:
            self.close()
            raise

    def call(self, method, **params):
        self.counter += 1
        self.page.send(json.dumps({"id": self.counter, "method": method, "params": params}))
        while True:
            message = json.loads(self.page.recv())
            event = message.get("method")
            if event == "Runtime.exceptionThrown":
                self.errors.append(message["params"]["exceptionDetails"].get("text", "exception"))
            elif event == "Runtime.consoleAPICalled" and message["params"]["type"] == "error":
                self.errors.append("console.error: " + " ".join(
                    str(a.get("value", a.get("description", ""))) for a in message["params"]["args"]))
            elif event == "Log.entryAdded" and message["params"]["entry"]["level"] == "error":
                self.errors.append(message["params"]["entry"]["text"])
            if message.get("id") == self.counter:
                if "error" in message:
                    raise Failure("%s: %s" % (method, message["error"]))
                return message["result"]

    def evaluate(self, script):
        result = self.call("Runtime.evaluate", expression="(function () {" + script + "})()",
                           returnByValue=True)
        if "exceptionDetails" in result:
            raise Failure("the page's script failed: %s" % result["exceptionDetails"].get(
                "exception", {}).get("description", result["exceptionDetails"].get("text")))
        return result["result"].get("value")

    def evaluate_with(self, script, argument):
        return self.evaluate("var arguments = [%s];" % json.dumps(argument) + script)

    def evaluate_async(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, awaitPromise=True,
                           returnByValue=True)
        return result["result"].get("value")

    def open(self, url):
        self.call("Page.navigate", url="about:blank")
        self.opened = len(self.errors)
        self.call("Page.navigate", url=url)

    def console(self):
        """The errors logged since the page was opened."""
        self.call("Runtime.evaluate", expression="0")  # (the events so far)
        return self.errors[self.opened:]

    def type_into(self, selector, text):
        """Puts the caret in the field, selects what it holds and types TEXT over it."""
        self.evaluate("var f = document.querySelector(%s); f.focus(); f.select(); return true;"
                      % json.dumps(selector))
        if text:
            self.call("Input.insertText", text=text)
        else:
            self.key("Backspace", 8)

    def key(self, name, code, text=None):
        down = {"type": "keyDown", "key": name, "code": name, "windowsVirtualKeyCode": code}
        if text:
            down["text"] = text
        self.call("Input.dispatchKeyEvent", **down)
        self.call("Input.dispatchKeyEvent", type="keyUp", key=name, code=name,
                  windowsVirtualKeyCode=code)

    def enter(self):
        self.key("Enter", 13, "\r")

    def enter_where_focused(self):
        self.enter()

    def press_where_focused(self, name):
        self.key(name, {"Tab": 9, "ArrowRight": 39}[name])

    def click(self, selector):
        x, y = self.evaluate(
            "var r = document.querySelector(%s); r.scrollIntoView({block: 'center'}); "
            "r = r.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2];"
            % json.dumps(selector))
        self.call("Input.dispatchMouseEvent", type="mouseMoved", x=x, y=y)
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left", clickCount=1)

    def back(self):
        # (After this script has returned: the page goes while it runs.)
        self.evaluate("setTimeout(function () { history.back(); }, 0); return true;")

    def screenshot(self):
        return base64.b64decode(self.call("Page.captureScreenshot", format="png",
                                          captureBeyondViewport=True)["data"])

    def close(self):
        def gracefully():
            self.page.send(json.dumps({"id": 1000000, "method": "Browser.close"}))
        self.browser.end(gracefully if self.page is not None else None)
        if self.page is not None:
            self.page.close()


class Firefox:
    def __init__(self, program, scratch, log, width, height):
        profile = firefox_profile(scratch)
        # (System access lets Marionette read the browser's console.)
        self.browser = Browser([program, "--headless", "--marionette", "--remote-allow-system-access",
                                "--no-remote", "--profile", profile, "about:blank"], scratch, log)
        self.driver = None
        self.errors = []  # Marionette does not pass the console on: see console()
        self.url = ""
        try:
            self.driver = marionette_session(self.browser, profile, {"pageLoadStrategy": "normal"})
            self.driver.call("WebDriver:SetWindowRect", width=width, height=height)
        except BaseException:
            self.close()
            raise

    def evaluate(self, script):
        return self.driver.call("WebDriver:ExecuteScript", script=script, args=[])["value"]

    def evaluate_with(self, script, argument):
        return self.driver.call("WebDriver:ExecuteScript", script=script, args=[argument])["value"]

    def _chrome(self, script, *arguments):
        self.driver.call("Marionette:SetContext", value="chrome")
        try:
            return self.driver.call("WebDriver:ExecuteScript", script=script,
                                    args=list(arguments))["value"]
        finally:
            self.driver.call("Marionette:SetContext", value="content")

    def open(self, url):
        self.driver.call("WebDriver:Navigate", url="about:blank")
        self._chrome("Services.console.reset(); return true;")
        self.url = url.split("#")[0]
        self.driver.call("WebDriver:Navigate", url=url)

    def console(self):
        """The errors logged for the page since it was opened."""
        return self._chrome(FIREFOX_ERRORS, self.url)

    def _element(self, selector):
        found = self.driver.call("WebDriver:FindElement", using="css selector", value=selector)
        return list(found["value"].values())[0]

    def type_into(self, selector, text):
        element = self._element(selector)
        self.driver.call("WebDriver:ElementClear", id=element)
        self.focused = element
        if text:
            self.driver.call("WebDriver:ElementSendKeys", id=element, text=text)

    def enter(self):
        self.driver.call("WebDriver:ElementSendKeys", id=self.focused, text="\ue007")

    def enter_where_focused(self):
        # (ElementSendKeys would focus its element first.)
        self.press_where_focused("Enter")

    def press_where_focused(self, name):
        value = {"Tab": "\ue004", "ArrowRight": "\ue014", "Enter": "\ue007"}[name]
        self.driver.call("WebDriver:PerformActions", actions=[{"type": "key", "id": "keyboard", "actions": [
            {"type": "keyDown", "value": value}, {"type": "keyUp", "value": value}]}])

    def click(self, selector):
        self.driver.call("WebDriver:ElementClick", id=self._element(selector))

    def back(self):
        self.driver.call("WebDriver:Back")

    def screenshot(self):
        return base64.b64decode(self.driver.call("WebDriver:TakeScreenshot", full=True)["value"])

    def close(self):
        def gracefully():
            self.driver.call("Marionette:Quit")
        self.browser.end(gracefully if self.driver is not None else None)
        if self.driver is not None:
            self.driver.socket.close()
