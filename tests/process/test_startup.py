print("no tests yet")
