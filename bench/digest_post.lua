wrk.method = "POST"
wrk.body = "path=GameConfig_1.0.xml"
wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"
